#include "krocore/filesupport/CommonDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filesupport/UserDirs.h"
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

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path (a relative one is to be ignored), else ~/.config.
std::filesystem::path ConfigFolder(const std::filesystem::path& home) {
    std::filesystem::path config;
    if (utility::PathFromEnvironment("XDG_CONFIG_HOME", config) && config.is_absolute()) return config;
    return home / ".config";
}

}  // namespace

Dir KROSharedDocumentsDir() {
    // Read on every call: the environment and the file may change during the run.
    std::filesystem::path documents;
    if (utility::PathFromEnvironment("XDG_DOCUMENTS_DIR", documents)) return Dir(documents);
    std::filesystem::path home;
    if (!HomeFolder(home)) return Dir();  // no home folder is known
    // The desktop's own record, which xdg-user-dirs keeps in the user's language.
    if (DocumentsFromUserDirsFile(ConfigFolder(home) / "user-dirs.dirs", home, documents)) return Dir(documents);
    return Dir(home / "Documents");
}

}  // namespace commondirs
}  // namespace filesupport
}  // namespace krocore
