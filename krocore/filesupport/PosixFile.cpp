#include "filesupport/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "krocore/config/Config.h"

namespace krocore {
namespace filesupport {

void ThrowFileError(const char* action, const std::filesystem::path& path, int error) {
    throw config::kro_exception(action, path.native(), std::strerror(error));
}

namespace {

bool EntryExists(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 || errno != ENOENT;
}

}  // namespace

// A hard link fails with EEXIST by itself, so for files the check and the move
// are one step.
int RenameNoReplaceByLinkOrCheck(const std::filesystem::path& fromPath, const std::filesystem::path& toPath) {
    const char* from = fromPath.c_str();
    const char* to = toPath.c_str();
    struct stat st;
    if (::lstat(from, &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from, to) == 0) {
            if (::unlink(from) == 0) return 0;
            int error = errno;
            ::unlink(to);
            return error;
        }
        if (errno == EEXIST) return EEXIST;
        // Links not supported here either: fall through to the checked rename.
    }
    if (EntryExists(to)) return EEXIST;
    return ::rename(from, to) == 0 ? 0 : errno;
}

}  // namespace filesupport
}  // namespace krocore
