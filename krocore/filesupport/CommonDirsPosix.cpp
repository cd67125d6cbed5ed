#include "krocore/filesupport/CommonDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "utility/Environment.h"

namespace krocore {
namespace filesupport {
namespace commondirs {

namespace {

// The user's home folder: $HOME, or the password database when it is unset.
bool HomeFolder(std::filesystem::path& home) {
    if (utility::PathFromEnvironment("HOME", home)) return true;
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        !*found->pw_dir)
        return false;
    home = found->pw_dir;
    return true;
}

}  // namespace

Dir KROSharedDocumentsDir() {
    // Read on every call: the environment may change during the run.
    std::filesystem::path documents;
    if (utility::PathFromEnvironment("XDG_DOCUMENTS_DIR", documents)) return Dir(documents);
    std::filesystem::path home;
    if (!HomeFolder(home)) return Dir();  // no home folder is known
    return Dir(home / "Documents");
}

}  // namespace commondirs
}  // namespace filesupport
}  // namespace krocore
