// The POSIX half of HubLock: flock(LOCK_EX) on a descriptor of the folder
// itself. The lock belongs to the open file, so the system drops it when the
// last descriptor closes, which a dying process does for it.
#include <fcntl.h>
#include <sys/file.h>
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
    UniqueFd fd(OpenFolder(hub));
    if (!fd.Valid()) {
        error = hub.native() + ": " + std::strerror(errno);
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
            error = hub.native() + ": " + std::strerror(rc);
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
    UniqueFd fd(OpenFolder(hub));
    if (!fd.Valid()) return false;
    return LockNow(fd.Get()) == EWOULDBLOCK;  // a lock taken here goes with the descriptor
}

}  // namespace filesupport
}  // namespace krocore
