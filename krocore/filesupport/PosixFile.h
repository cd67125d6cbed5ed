// POSIX pieces shared by the folder, file and stream code: an owner for a file
// descriptor, the exception text for a failed call, a rename that never
// replaces an existing entry, and path trimming.
#pragma once

#include <filesystem>

namespace krocore {
namespace filesupport {

// The path without trailing separators (the root keeps its one).
std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& path);

// Owns one file descriptor and closes it when destroyed.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : mFd(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : mFd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    // Closes the descriptor held (if any) and holds `fd` instead.
    void Reset(int fd = -1) noexcept;
    int Get() const noexcept { return mFd; }
    bool Valid() const noexcept { return mFd >= 0; }
    // Hands the descriptor to the caller, who closes it from then on.
    int Release() noexcept {
        int fd = mFd;
        mFd = -1;
        return fd;
    }

private:
    int mFd;
};

// Throws config::kro_exception with "<action>: <path>: <strerror(error)>".
[[noreturn]] void ThrowFileError(const char* action, const std::filesystem::path& path, int error);

// Moves the entry at `from` to `to` unless an entry (even a dangling link) is
// already at `to`. Returns 0, or the errno of the failure (EEXIST when taken).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
// The same without the kernel's RENAME_NOREPLACE, for file systems that refuse
// it: a hard link and unlink for files, a checked rename for folders.
int RenameNoReplaceByLinkOrCheck(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames the entry at `path` to `newName` in the same folder without replacing
// anything; on success `path` becomes the new path. False for a name that is
// empty, "." or "..", or holds a separator.
bool RenameWithinFolder(std::filesystem::path& path, const std::filesystem::path& newName);

}  // namespace filesupport
}  // namespace krocore
