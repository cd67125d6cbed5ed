// Environment variables that name files and folders. On Windows the value is
// read in UTF-16, so a path that is not ASCII arrives whole.
#pragma once

#include <filesystem>

namespace krocore {
namespace utility {

// The value of `name` as a path; false, leaving `path` as it is, when the
// variable is unset or empty.
bool PathFromEnvironment(const char* name, std::filesystem::path& path);

}  // namespace utility
}  // namespace krocore
