// The hub's run lock, as the support commands that change a project take it:
// held for the whole command, so that no run of the recovery tool starts on
// the hub meanwhile, and a refusal while a run holds it (it may be working on
// this very folder).
#pragma once

#include <filesystem>
#include <ostream>

#include "krocore/filesupport/HubLock.h"

namespace hub {

// Takes the lock of the hub that holds `projectDir` into `lock`. False, with
// the refusal of `command` on `err`, while a run of the tool holds it. A hub
// whose lock cannot be taken at all (a folder that cannot be opened) is no
// refusal: the command itself then meets what is wrong.
bool HoldHubForCommand(const std::filesystem::path& projectDir, const char* command,
                       krocore::filesupport::HubLock& lock, std::ostream& err);

}  // namespace hub
