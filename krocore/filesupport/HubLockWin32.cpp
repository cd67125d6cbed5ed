// The Win32 half of HubLock: a named mutex in the session's namespace, named
// after the user's SID and a hash of the hub's full path in lower case.
// Windows hands an abandoned mutex to the next waiter when its owner dies, so
// a killed run leaves no lock behind; the hub folder itself is not touched.
// The session's namespace is shared by every account with a process in the
// session; the SID keeps one account's name apart from another's, and a
// mutex of that name someone else made (which this account may not open) is
// a lock that cannot be taken, never leave to go ahead.
#include <windows.h>
#include <sddl.h>

#include <cwctype>
#include <string>

#include "krocore/filesupport/HubLock.h"
#include "filesupport/PathText.h"
#include "krocore/filesupport/NativeEntry.h"

namespace krocore {
namespace filesupport {

namespace {

// The user's SID as text ("S-1-5-21-..."); empty when it cannot be read.
std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
    std::wstring text;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    LPWSTR sid = nullptr;
    if (size != 0 && ::GetTokenInformation(token, TokenUser, &buffer[0], size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(&buffer[0])->User.Sid, &sid)) {
        text = sid;
        ::LocalFree(sid);
    }
    ::CloseHandle(token);
    return text;
}

// Empty when the user's SID cannot be read.
std::wstring MutexName(const std::filesystem::path& hub) {
    const std::wstring sid = UserSid();
    if (sid.empty()) return sid;
    // Its real path, so that the tool's Documents path and a path through a
    // link or junction name one mutex.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::canonical(hub, ec);
    if (ec) full = std::filesystem::absolute(hub, ec);
    if (ec) full = hub;
    std::wstring text = WithoutTrailingSeparator(full.lexically_normal()).native();
    for (wchar_t& c : text) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    // FNV-1a over the UTF-16 units: a mutex name may not hold a backslash.
    uint64_t hash = 1469598103934665603ull;
    for (wchar_t c : text) {
        hash ^= static_cast<uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t hex[17];
    for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = L"0123456789abcdef"[hash & 0xF];
    hex[16] = L'\0';
    return std::wstring(L"Local\\TandrelsRecoveryHub-") + sid + L"-" + hex;
}

bool Owned(DWORD wait) { return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED; }

}  // namespace

HubLock::Result HubLock::TryAcquire(const std::filesystem::path& hub, std::chrono::milliseconds patience,
                                    HubLock& lock, std::string& error) {
    // As on POSIX, only a folder that is there can be locked.
    const EntryKind kind = KindOfEntry(hub);
    if (kind == EntryKind::kNone) return Result::kNoHub;
    if (kind != EntryKind::kFolder) {
        error = NativeToBytes(hub) + ": not a folder";
        return Result::kUnavailable;
    }
    const std::wstring name = MutexName(hub);
    if (name.empty()) {
        error = NativeToBytes(hub) + ": cannot read this user's SID (error " + std::to_string(::GetLastError()) + ")";
        return Result::kUnavailable;
    }
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) {
        error = NativeToBytes(hub) + ": cannot make the hub's lock (error " + std::to_string(::GetLastError()) + ")";
        return Result::kUnavailable;
    }
    const DWORD wait = ::WaitForSingleObject(mutex, static_cast<DWORD>(patience.count()));
    if (Owned(wait)) {
        lock = HubLock(reinterpret_cast<intptr_t>(mutex));
        return Result::kHeld;
    }
    ::CloseHandle(mutex);
    if (wait == WAIT_TIMEOUT) return Result::kBusy;
    error = NativeToBytes(hub) + ": cannot take the hub's lock (error " + std::to_string(::GetLastError()) + ")";
    return Result::kUnavailable;
}

void HubLock::Release() noexcept {
    if (mHandle == kNone) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(mHandle);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    mHandle = kNone;
}

bool RunHoldsHub(const std::filesystem::path& hub) {
    const std::wstring name = MutexName(hub);
    if (name.empty()) return false;
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    if (!mutex) return false;  // nobody made it, so nobody holds it
    const DWORD wait = ::WaitForSingleObject(mutex, 0);
    if (Owned(wait)) ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    return wait == WAIT_TIMEOUT;
}

}  // namespace filesupport
}  // namespace krocore
