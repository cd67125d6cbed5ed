// The Win32 half of the entry operations: GetFileAttributesW, MoveFileExW
// (without MOVEFILE_REPLACE_EXISTING for a rename that never replaces, with it
// for one that does; always MOVEFILE_WRITE_THROUGH), and DeleteFileW or
// RemoveDirectoryW on the entry itself. A symbolic link or junction is a
// reparse point: it is renamed and removed as itself, never followed. A
// rename or removal that another program's brief hold refuses is tried again
// for a moment (RetriedWhileHeld).
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "krocore/filesupport/NativeEntry.h"
#include "filesupport/Win32File.h"

namespace krocore {
namespace filesupport {

namespace {

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

int LastErrno() { return ErrnoFromWin32(::GetLastError()); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

int PermissionBitsOf(const std::filesystem::path&) { return -1; }

EntryKind KindOfEntry(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == kNoAttributes) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::kNone : EntryKind::kOther;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::kLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kFolder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
    return EntryKind::kRegular;
}

namespace {

DWORD LastError(BOOL done) { return done ? ERROR_SUCCESS : ::GetLastError(); }

// Moves with `flags`, waiting out another program's brief hold of the entry
// (or of a file in a folder being moved).
int Move(const std::filesystem::path& from, const std::filesystem::path& to, DWORD flags) {
    return ErrnoFromWin32(
        RetriedWhileHeld([&] { return LastError(::MoveFileExW(from.c_str(), to.c_str(), flags)); }));
}

}  // namespace

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails (ERROR_ALREADY_EXISTS)
    // on any entry at `to`, in the same step as the move.
    return Move(from, to, MOVEFILE_WRITE_THROUGH);
}

int RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (KindOfEntry(to) == EntryKind::kFolder) return EISDIR;
    return Move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

int RemoveEntry(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == kNoAttributes) return LastErrno();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A link to a folder is a folder entry: RemoveDirectoryW removes the
        // link, not what it points to. A real folder is refused.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return EISDIR;
        return ErrnoFromWin32(RetriedWhileHeld([&] { return LastError(::RemoveDirectoryW(path.c_str())); }));
    }
    return ErrnoFromWin32(RetriedWhileHeld([&] { return LastError(::DeleteFileW(path.c_str())); }));
}

namespace {

// The volume and file index of the entry itself (a link is not followed).
bool FileIdentity(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    return known;
}

}  // namespace

bool IsSameEntry(const std::filesystem::path& a, const std::filesystem::path& b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    if (!FileIdentity(a, first) || !FileIdentity(b, second)) return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

EntryIdentity IdentityOf(const std::filesystem::path& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    EntryIdentity identity;
    if (!FileIdentity(path, information)) return identity;
    identity.known = true;
    identity.device = information.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return identity;
}

// Renames are written through (MOVEFILE_WRITE_THROUGH) and NTFS journals its
// folders, so there is nothing more to force here.
void SyncFolder(const std::filesystem::path& /*folder*/) {}

std::string ErrorText(int error) { return std::strerror(error); }

unsigned long CurrentProcessId() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

bool ProcessMayBeRunning(unsigned long pid) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& path) {
    std::wstring text = path.native();
    // "C:\", "\" and "\\server\share\" keep the separator that ends their root.
    const size_t root = path.root_path().native().size();
    while (text.size() > 1 && text.size() > root && IsSeparator(text.back())) text.pop_back();
    return std::filesystem::path(std::move(text));
}

bool IsPlainName(const std::filesystem::path& name) {
    const std::wstring& text = name.native();
    // A colon would name a stream of another file, not a new entry.
    return !text.empty() && text != L"." && text != L".." && text.find_first_of(L"\\/:") == std::wstring::npos;
}

}  // namespace filesupport
}  // namespace krocore
