#include "krocore/filesupport/CommonDirs.h"

#include <string>

#include "filesupport/UserDatabase.h"
#include "filesupport/UserDirs.h"
#include "utility/Environment.h"

namespace krocore {
namespace filesupport {
namespace commondirs {

namespace {

// The user's home folder: $HOME, or the user database when it is unset.
bool HomeFolder(std::filesystem::path& home) {
    return utility::PathFromEnvironment("HOME", home) || HomeFromUserDatabase(home);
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
