// One run at a time over a hub folder: an operating-system lock that the
// system lets go when its holder ends, however it ends (a kill or a power cut
// leaves nothing to clean up). Nothing is made in the folder. Linux: flock on
// the folder's own descriptor; Windows: a named mutex keyed by the folder's
// full path (case folded, as Windows compares paths).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace krocore {
namespace filesupport {

class HubLock {
public:
    enum class Result {
        kHeld,         // this object holds the lock now
        kBusy,         // another process held it for the whole wait
        kUnavailable,  // the folder cannot be opened or locked (`error` tells why)
    };

    HubLock() = default;  // holds nothing
    ~HubLock();           // lets the lock go
    HubLock(HubLock&& other) noexcept;
    HubLock& operator=(HubLock&& other) noexcept;
    HubLock(const HubLock&) = delete;
    HubLock& operator=(const HubLock&) = delete;

    // Takes the lock of `hub`, trying again for up to `patience` while someone
    // holds it (a query of RunHoldsHub holds it for a moment). `lock` is set
    // only for kHeld; `error` only for kUnavailable.
    static Result TryAcquire(const std::filesystem::path& hub, std::chrono::milliseconds patience, HubLock& lock,
                             std::string& error);

    bool Held() const { return mHandle != kNone; }

private:
    static constexpr intptr_t kNone = -1;
    explicit HubLock(intptr_t handle) : mHandle(handle) {}
    void Release() noexcept;

    intptr_t mHandle = kNone;  // a descriptor, or a Windows HANDLE
};

// True when some process holds the lock of `hub` now. It takes the lock for a
// moment to find out, which is why a run waits a little before it gives up.
bool RunHoldsHub(const std::filesystem::path& hub);

}  // namespace filesupport
}  // namespace krocore
