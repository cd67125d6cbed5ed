#include "krocore/filesupport/CommonDirs.h"

#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#elif !defined(__APPLE__)
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace krocore {
namespace filesupport {
namespace commondirs {

namespace {

#if !defined(_WIN32) && !defined(__APPLE__)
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
#endif

}  // namespace

Dir KROSharedDocumentsDir() {
#if defined(_WIN32)
    PWSTR path = nullptr;
    Dir result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_PublicDocuments, 0, nullptr, &path)))
        result = Dir(std::filesystem::path(path));
    CoTaskMemFree(path);
    return result;
#elif defined(__APPLE__)
    return Dir(std::filesystem::path("/Users/Shared"));
#else
    // Read on every call: the environment may change during the run.
    const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
    if (documents && *documents) return Dir(std::filesystem::path(documents));
    const std::string home = HomeFolder();
    if (home.empty()) return Dir();  // no home folder is known
    return Dir(std::filesystem::path(home) / "Documents");
#endif
}

}  // namespace commondirs
}  // namespace filesupport
}  // namespace krocore
