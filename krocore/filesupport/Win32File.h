// Windows pieces shared by the Win32 halves of the file layer: errno values for
// Win32 error codes (the shared headers speak errno), the exception text for a
// failed call, and paths as UTF-8 for messages.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

namespace krocore {
namespace filesupport {

// The errno value closest to a Win32 error code (EIO when none is close).
int ErrnoFromWin32(DWORD error);

// Calls `attempt` (a Win32 call that returns ERROR_SUCCESS or its error)
// again while it fails with ERROR_SHARING_VIOLATION or ERROR_ACCESS_DENIED, as
// when a virus scanner, the search indexer or a sync client has the file open
// for a moment without delete sharing: about 2 s in all, each wait longer than
// the last (the errors and the waits of SQLite's own Windows layer, a little
// longer). Returns the last result; a hold that outlasts the waits fails as
// any other error does.
DWORD RetriedWhileHeld(const std::function<DWORD()>& attempt);

// Throws config::kro_exception with "<action>: <path>: <strerror(error)>",
// `error` an errno value; the path in UTF-8.
[[noreturn]] void ThrowFileError(const char* action, const std::filesystem::path& path, int error);

}  // namespace filesupport
}  // namespace krocore
