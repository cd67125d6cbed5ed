#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "krocore/filesupport/ScratchFolder.h"

namespace krocore {
namespace filesupport {

bool MakeOwnerOnlyFolder(const std::filesystem::path& path, std::error_code& ec) {
    ec.clear();
    if (::mkdir(path.c_str(), 0700) == 0) {
        // The mode mkdir takes is narrowed by the umask only, never widened;
        // set it outright all the same.
        if (::chmod(path.c_str(), 0700) != 0) {
            ec.assign(errno, std::generic_category());
            ::rmdir(path.c_str());
            return false;
        }
        return true;
    }
    if (errno != EEXIST) ec.assign(errno, std::generic_category());
    return false;
}

}  // namespace filesupport
}  // namespace krocore
