#include "utility/Environment.h"

#include <cstdlib>

namespace krocore {
namespace utility {

bool PathFromEnvironment(const char* name, std::filesystem::path& path) {
    const char* value = std::getenv(name);
    if (!value || !*value) return false;
    path = std::filesystem::path(value);  // the bytes as they are
    return true;
}

}  // namespace utility
}  // namespace krocore
