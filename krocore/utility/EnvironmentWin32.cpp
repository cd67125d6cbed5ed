/*
 * Looks the variable up in the wide environment and builds the path from its UTF-16 value, with no
 * conversion through a narrow code page.
 */
#include "utility/Environment.h"

#include <cstdlib>
#include <string>

namespace krocore {
namespace utility {

bool PathFromEnvironment(const char* name, std::filesystem::path& path) {
    // Variable names are ASCII.
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = ::_wgetenv(wideName.c_str());
    if (!value || !*value) return false;
    path = std::filesystem::path(value);
    return true;
}

}  // namespace utility
}  // namespace krocore
