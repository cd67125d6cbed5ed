#include "krocore/filesupport/CommonDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace krocore {
namespace filesupport {
namespace commondirs {

namespace {

// The user's home folder: $HOME, or the password database when it is unset.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::string();
}

}  // namespace

Dir KROSharedDocumentsDir() {
    // Read on every call: the environment may change during the run.
    const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
    if (documents && *documents) return Dir(std::filesystem::path(documents));
    const std::string home = HomeFolder();
    if (home.empty()) return Dir();  // no home folder is known
    return Dir(std::filesystem::path(home) / "Documents");
}

}  // namespace commondirs
}  // namespace filesupport
}  // namespace krocore
