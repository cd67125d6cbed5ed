// The part of HubLock that is the same on every platform: who owns the
// handle. Taking and letting go are in HubLockPosix.cpp and HubLockWin32.cpp.
#include "krocore/filesupport/HubLock.h"

namespace krocore {
namespace filesupport {

HubLock::~HubLock() { Release(); }

HubLock::HubLock(HubLock&& other) noexcept : mHandle(other.mHandle) { other.mHandle = kNone; }

HubLock& HubLock::operator=(HubLock&& other) noexcept {
    if (this != &other) {
        Release();
        mHandle = other.mHandle;
        other.mHandle = kNone;
    }
    return *this;
}

}  // namespace filesupport
}  // namespace krocore
