// An owner for one POSIX file descriptor: closed when the owner goes, handed
// on by move, given up with Release.
#pragma once

namespace krocore {
namespace filesupport {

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

}  // namespace filesupport
}  // namespace krocore
