#include "common/HubGuard.h"

#include <chrono>
#include <string>

#include "common/Texts.h"
#include "krocore/filesupport/NativeEntry.h"

namespace hub {

bool HoldHubOrRefuse(const std::filesystem::path& projectDir, const char* command,
                     krocore::filesupport::HubLock& lock, std::ostream& err) {
    using krocore::filesupport::HubLock;
    const std::filesystem::path hubDir = krocore::filesupport::WithoutTrailingSeparator(projectDir).parent_path();
    std::string error;
    // As long as a run of the tool waits for a support command's look at the lock.
    if (HubLock::TryAcquire(hubDir, std::chrono::milliseconds(500), lock, error) != HubLock::Result::kBusy) return true;
    err << "tandrels-hub: " << command << " refused for " << ConsoleText(projectDir.string())
        << ": a recovery is running on this hub; run " << command << " again once it has ended; nothing was changed\n";
    return false;
}

}  // namespace hub
