/*
 * Turns Win32 failures into the errno values and exceptions that the rest of the file layer uses.
 * Errors keep their Win32 form while a call is being retried, because the retry test compares
 * Win32 codes; they are mapped to errno only afterwards, and the exception text is built from the
 * errno value.
 */
#include "filesupport/Win32File.h"

#include <cerrno>

#include "krocore/config/Config.h"
#include "krocore/filesupport/NativeEntry.h"
#include "filesupport/PathText.h"

namespace krocore {
namespace filesupport {

int ErrnoFromWin32(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS: return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return ENOENT;
        // Kept apart from the sharing errors below: a denial reads as EACCES, a file in use as
        // EBUSY.
        case ERROR_ACCESS_DENIED:
        case ERROR_CURRENT_DIRECTORY: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EBUSY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER: return EINVAL;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return ENOSYS;
        default: return EIO;
    }
}

DWORD RetriedWhileHeld(const std::function<DWORD()>& attempt) {
    // 25 ms, 50 ms, ... 300 ms: 1.95 s of waiting over 13 tries.
    constexpr DWORD kStepMilliseconds = 25;
    constexpr int kWaits = 12;
    DWORD error = attempt();
    // The first try has no wait before it, and success or any other error ends the loop at once.
    for (int wait = 1; wait <= kWaits && (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED); ++wait) {
        ::Sleep(kStepMilliseconds * static_cast<DWORD>(wait));
        error = attempt();
    }
    return error;
}

// A Win32 code must pass through ErrnoFromWin32 first: ERROR_ACCESS_DENIED is 5, which as an errno
// value is EIO.
void ThrowFileError(const char* action, const std::filesystem::path& path, int error) {
    throw config::kro_exception(action, NativeToBytes(path), ErrorText(error));
}

}  // namespace filesupport
}  // namespace krocore
