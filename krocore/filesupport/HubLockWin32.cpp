// The Win32 half of HubLock: a named mutex in the session's namespace, named
// after a hash of the hub's full path in lower case. Windows hands an
// abandoned mutex to the next waiter when its owner dies, so a killed run
// leaves no lock behind; the hub folder itself is not touched.
#include <windows.h>

#include <cwctype>
#include <string>

#include "krocore/filesupport/HubLock.h"
#include "filesupport/PathText.h"
#include "krocore/filesupport/NativeEntry.h"

namespace krocore {
namespace filesupport {

namespace {

std::wstring MutexName(const std::filesystem::path& hub) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(hub, ec);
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
    return std::wstring(L"Local\\TandrelsRecoveryHub-") + hex;
}

bool Owned(DWORD wait) { return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED; }

}  // namespace

HubLock::Result HubLock::TryAcquire(const std::filesystem::path& hub, std::chrono::milliseconds patience,
                                    HubLock& lock, std::string& error) {
    // As on POSIX, only a folder that is there can be locked.
    if (KindOfEntry(hub) != EntryKind::kFolder) {
        error = NativeToBytes(hub) + ": not a folder";
        return Result::kUnavailable;
    }
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, MutexName(hub).c_str());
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
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, MutexName(hub).c_str());
    if (!mutex) return false;  // nobody made it, so nobody holds it
    const DWORD wait = ::WaitForSingleObject(mutex, 0);
    if (Owned(wait)) ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
    return wait == WAIT_TIMEOUT;
}

}  // namespace filesupport
}  // namespace krocore
