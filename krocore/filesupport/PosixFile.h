// POSIX pieces shared by the POSIX halves of the file layer: the exception
// text for a failed call and the fallback of the rename that never replaces.
// The descriptor owner is public, in UniqueFd.h.
#pragma once

#include <filesystem>

#include "krocore/filesupport/UniqueFd.h"

namespace krocore {
namespace filesupport {

// Throws config::kro_exception with "<action>: <path>: <strerror(error)>".
[[noreturn]] void ThrowFileError(const char* action, const std::filesystem::path& path, int error);

// RenameNoReplace (NativeEntry.h) without the kernel's RENAME_NOREPLACE, for
// file systems that refuse it: a hard link and unlink for files, a checked
// rename for folders.
int RenameNoReplaceByLinkOrCheck(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace filesupport
}  // namespace krocore
