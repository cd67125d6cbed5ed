// POSIX pieces shared by the POSIX halves of the file layer: an owner for a
// file descriptor, the exception text for a failed call, and the fallback of
// the rename that never replaces.
#pragma once

#include <filesystem>

namespace krocore {
namespace filesupport {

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

// RenameNoReplace (NativeEntry.h) without the kernel's RENAME_NOREPLACE, for
// file systems that refuse it: a hard link and unlink for files, a checked
// rename for folders.
int RenameNoReplaceByLinkOrCheck(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace filesupport
}  // namespace krocore
