// Windows pieces shared by the Win32 halves of the file layer: errno values for
// Win32 error codes (the shared headers speak errno), the exception text for a
// failed call, and paths as UTF-8 for messages.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace krocore {
namespace filesupport {

// The errno value closest to a Win32 error code (EIO when none is close).
int ErrnoFromWin32(DWORD error);

// Throws config::kro_exception with "<action>: <path>: <strerror(error)>",
// `error` an errno value; the path in UTF-8.
[[noreturn]] void ThrowFileError(const char* action, const std::filesystem::path& path, int error);

}  // namespace filesupport
}  // namespace krocore
