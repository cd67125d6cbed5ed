// The part of HubLock that is the same on every platform: who owns the
// handle, and which hub a project folder is in. Taking and letting go are in
// HubLockPosix.cpp and HubLockWin32.cpp.
#include "krocore/filesupport/HubLock.h"

#include "filesupport/PathText.h"
#include "krocore/filesupport/NativeEntry.h"

namespace krocore {
namespace filesupport {

const char* const kHubLockFileName = ".tandrels-recovery.lock";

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

bool HubOfFolder(const std::filesystem::path& folder, std::filesystem::path& hub, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path full = fs::absolute(folder, ec);
    if (ec || folder.empty()) {
        error = NativeToBytes(folder) + ": " + (ec ? ec.message() : "no folder given");
        return false;
    }
    full = WithoutTrailingSeparator(full);
    // "." and ".." name a folder by where one stands, not by an entry of their
    // own folder: the real folder first.
    if (full.filename() == "." || full.filename() == "..") {
        full = fs::canonical(full, ec);
        if (ec) {
            error = NativeToBytes(full) + ": " + ec.message();
            return false;
        }
    }
    const fs::path parent = full.parent_path();
    hub = fs::canonical(parent, ec);
    if (!ec) return true;
    if (ec == std::errc::no_such_file_or_directory) {
        hub = parent;
        return true;
    }
    error = NativeToBytes(parent) + ": " + ec.message();
    return false;
}

}  // namespace filesupport
}  // namespace krocore
