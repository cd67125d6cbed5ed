// The POSIX half of HubLock: flock(LOCK_EX) on the hub's lock file. The lock
// belongs to the open file, so the system drops it when the last descriptor
// closes, which a dying process does for it. The file is opened without
// following a link and without blocking (a FIFO of its name cannot hang a
// run), and taken only when it is a regular file of this user's that no one
// else may open: a file another account made or can open would let it hold
// the lock, or fake it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "krocore/filesupport/HubLock.h"
#include "krocore/filesupport/UniqueFd.h"

namespace krocore {
namespace filesupport {

namespace {

constexpr std::chrono::milliseconds kRetryStep(20);

int OpenFolder(const std::filesystem::path& hub) {
    int fd;
    do {
        fd = ::open(hub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The lock file in the open hub folder, made 0600 when `create`.
int OpenLockFile(int folder, bool create) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = ::openat(folder, kHubLockFileName, flags, S_IRUSR | S_IWUSR);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Empty when the open lock file may hold the lock; else why not. A file of
// this user's that others may open is narrowed to 0600 first.
std::string Unfit(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_uid != ::geteuid()) return "owned by another account (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return std::string("open to other accounts and cannot be made private: ") + std::strerror(errno);
    return std::string();
}

// 0 locked, EWOULDBLOCK held by someone else, else the errno.
int LockNow(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    return errno == EAGAIN ? EWOULDBLOCK : errno;
}

}  // namespace

HubLock::Result HubLock::TryAcquire(const std::filesystem::path& hub, std::chrono::milliseconds patience,
                                    HubLock& lock, std::string& error) {
    const UniqueFd folder(OpenFolder(hub));
    if (!folder.Valid()) {
        if (errno == ENOENT) return Result::kNoHub;
        error = hub.native() + ": " + std::strerror(errno);
        return Result::kUnavailable;
    }
    const std::string file = (hub / kHubLockFileName).native();
    UniqueFd fd(OpenLockFile(folder.Get(), true));
    if (!fd.Valid()) {
        error = file + ": " + std::strerror(errno);
        return Result::kUnavailable;
    }
    const std::string unfit = Unfit(fd.Get());
    if (!unfit.empty()) {
        error = file + ": " + unfit;
        return Result::kUnavailable;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const int rc = LockNow(fd.Get());
        if (rc == 0) {
            lock = HubLock(static_cast<intptr_t>(fd.Release()));
            return Result::kHeld;
        }
        if (rc != EWOULDBLOCK) {
            error = file + ": " + std::strerror(rc);
            return Result::kUnavailable;
        }
        if (std::chrono::steady_clock::now() >= deadline) return Result::kBusy;
        std::this_thread::sleep_for(kRetryStep);
    }
}

void HubLock::Release() noexcept {
    if (mHandle == kNone) return;
    // Closing the only descriptor drops the lock.
    ::close(static_cast<int>(mHandle));
    mHandle = kNone;
}

bool RunHoldsHub(const std::filesystem::path& hub) {
    const UniqueFd folder(OpenFolder(hub));
    if (!folder.Valid()) return false;
    const UniqueFd fd(OpenLockFile(folder.Get(), false));
    // A file nobody of this account could lock holds no lock of a run's.
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    return LockNow(fd.Get()) == EWOULDBLOCK;  // a lock taken here goes with the descriptor
}

}  // namespace filesupport
}  // namespace krocore
