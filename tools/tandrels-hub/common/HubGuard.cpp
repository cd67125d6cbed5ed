/*
 * Takes the hub's lock for a command about to change a project folder, or prints why the command
 * is refused. True means the command may go on, not that `lock` is held: a missing folder or hub
 * also gives true.
 */
#include "common/HubGuard.h"

#include <string>

#include "common/Texts.h"
#include "krocore/filesupport/NativeEntry.h"

namespace hub {

bool HoldHubOrRefuse(const std::filesystem::path& projectDir, const char* command,
                     krocore::filesupport::HubLock& lock, std::ostream& err) {
    using krocore::filesupport::HubLock;
    std::filesystem::path hubDir;
    std::string error;
    std::string why;
    // A folder that is not there has nothing to change, and the command says
    // so: no lock file is made beside a mistyped name.
    if (krocore::filesupport::KindOfEntry(projectDir) == krocore::filesupport::EntryKind::kNone) return true;
    // The lock belongs to the hub, not the folder, so the hub has to be found first; failing that
    // is a refusal, as a run could be working there unnoticed.
    if (!krocore::filesupport::HubOfFolder(projectDir, hubDir, error)) {
        why = "cannot find the hub it is in: " + ConsoleText(error) + "; nothing was changed";
    } else {
        switch (HubLock::TryAcquire(hubDir, krocore::filesupport::kHubLockPatience, lock, error)) {
            case HubLock::Result::kHeld:
            case HubLock::Result::kNoHub:
                return true;
            case HubLock::Result::kBusy:
                why = std::string("a recovery is running on this hub; run ") + command +
                      " again once it has ended; nothing was changed";
                break;
            case HubLock::Result::kUnavailable:
                why = "cannot take the hub's lock: " + ConsoleText(error) + "; nothing was changed";
                break;
        }
    }
    // Reached only with `why` set: the outcomes that let the command go on have returned above.
    err << "tandrels-hub: " << command << " refused for " << ConsoleText(projectDir.string()) << ": " << why << "\n";
    return false;
}

}  // namespace hub
