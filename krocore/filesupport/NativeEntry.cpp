// The part of the entry operations that is the same on every platform.
#include "krocore/filesupport/NativeEntry.h"

#include <utility>

namespace krocore {
namespace filesupport {

bool RenameWithinFolder(std::filesystem::path& path, const std::filesystem::path& newName) {
    if (path.empty() || !IsPlainName(newName)) return false;
    const std::filesystem::path from = WithoutTrailingSeparator(path);
    std::filesystem::path to = from.parent_path() / newName;
    if (RenameNoReplace(from, to) != 0) return false;
    path = std::move(to);
    return true;
}

}  // namespace filesupport
}  // namespace krocore
