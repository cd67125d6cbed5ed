// One run at a time over a hub folder: an operating-system lock that the
// system lets go when its holder ends, however it ends (a kill or a power cut
// leaves nothing to clean up). Linux: flock on ".tandrels-recovery.lock" in
// the hub, a file only its owner can open (0600, made there the first time,
// never reached through a link), so that another account can neither hold
// the lock nor fake it; the file stays, as removing a lock file races with
// the next run's open. Windows: a named mutex in the session's namespace,
// keyed by the user's SID and the hub's full path (case folded, as Windows
// compares paths); nothing is made in the folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace krocore {
namespace filesupport {

// The entry the POSIX lock is taken on, in the hub folder. A file, so every
// walk over the hub's sub-folders passes it by.
extern const char* const kHubLockFileName;

// How long a run waits for the lock: long enough to outlast another
// program's look at it (RunHoldsHub holds it for a moment), short enough that
// a second run tells its user at once.
constexpr std::chrono::milliseconds kHubLockPatience(500);

class HubLock {
public:
    enum class Result {
        kHeld,         // this object holds the lock now
        kBusy,         // another process held it for the whole wait
        kNoHub,        // there is no hub folder: nothing there to change
        kUnavailable,  // the lock cannot be taken (`error` tells why)
    };

    HubLock() = default;  // holds nothing
    ~HubLock();           // lets the lock go
    HubLock(HubLock&& other) noexcept;
    HubLock& operator=(HubLock&& other) noexcept;
    HubLock(const HubLock&) = delete;
    HubLock& operator=(const HubLock&) = delete;

    // Takes the lock of `hub`, trying again for up to `patience` while someone
    // holds it. `lock` is set only for kHeld; `error` only for kUnavailable.
    static Result TryAcquire(const std::filesystem::path& hub, std::chrono::milliseconds patience, HubLock& lock,
                             std::string& error);

    bool Held() const { return mHandle != kNone; }

private:
    static constexpr intptr_t kNone = -1;
    explicit HubLock(intptr_t handle) : mHandle(handle) {}
    void Release() noexcept;

    intptr_t mHandle = kNone;  // a descriptor, or a Windows HANDLE
};

// The hub folder that holds the project folder `folder`, however it was given
// (a bare name, a relative path, a trailing separator, "." from inside it):
// the folder made absolute, then the folder holding its entry with every link
// on the way resolved, so that every spelling of one hub finds one lock. A
// hub that is not there comes back as the absolute path (TryAcquire then
// answers kNoHub). False, with the cause in `error`, when it cannot be found.
bool HubOfFolder(const std::filesystem::path& folder, std::filesystem::path& hub, std::string& error);

// True when some process holds the lock of `hub` now. It takes the lock for a
// moment to find out, which is why a run waits a little before it gives up.
// Makes nothing: no lock file means nobody holds the lock.
bool RunHoldsHub(const std::filesystem::path& hub);

}  // namespace filesupport
}  // namespace krocore
