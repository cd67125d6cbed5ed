/*
 * Looks up the effective user's home folder with the reentrant passwd call.
 */
#include "filesupport/UserDatabase.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace krocore {
namespace filesupport {

bool HomeFromUserDatabase(std::filesystem::path& home) {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no size to suggest.
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        !*found->pw_dir)
        return false;
    // pw_dir points into `buffer`, so it is copied before that goes.
    home = found->pw_dir;
    return true;
}

}  // namespace filesupport
}  // namespace krocore
