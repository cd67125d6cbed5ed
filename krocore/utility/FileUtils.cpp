#include "krocore/utility/FileUtils.h"

#include <filesystem>
#include <system_error>

#include "filesupport/PathText.h"

namespace krocore {
namespace utility {

bool FileUtils::EnsureDirectoryExists(const UTF16String& path) {
    if (path.empty()) return false;
    const std::filesystem::path native = filesupport::UTF16ToNative(path);
    std::error_code ec;
    std::filesystem::create_directories(native, ec);
    // Asked afresh: another process may have made it, and a failure to make
    // a parent leaves it missing.
    return std::filesystem::is_directory(native, ec);
}

}  // namespace utility
}  // namespace krocore
