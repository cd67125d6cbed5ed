#include "krocore/filesupport/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "krocore/config/Config.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace krocore {
namespace filesupport {

std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return std::filesystem::path(std::move(text));
}

UniqueFd::~UniqueFd() { Reset(); }

void UniqueFd::Reset(int fd) noexcept {
    if (mFd >= 0 && mFd != fd) ::close(mFd);
    mFd = fd;
}

void ThrowFileError(const char* action, const std::filesystem::path& path, int error) {
    throw config::kro_exception(std::string(action) + ": " + path.native() + ": " + std::strerror(error));
}

namespace {

int RenameAt2NoReplace(const char* from, const char* to) {
#if defined(SYS_renameat2)
    // Called directly: older C libraries have no renameat2 wrapper.
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    return errno;
#else
    (void)from;
    (void)to;
    return EINVAL;
#endif
}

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

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    int error = RenameAt2NoReplace(from.c_str(), to.c_str());
    if (error == EINVAL || error == ENOSYS) error = RenameNoReplaceByLinkOrCheck(from, to);
    return error;
}

bool RenameWithinFolder(std::filesystem::path& path, const std::filesystem::path& newName) {
    const std::string& name = newName.native();
    if (path.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    const std::filesystem::path from = WithoutTrailingSeparator(path);
    std::filesystem::path to = from.parent_path() / newName;
    if (RenameNoReplace(from, to) != 0) return false;
    path = std::move(to);
    return true;
}

}  // namespace filesupport
}  // namespace krocore
