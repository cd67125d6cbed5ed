// The hub's lock for a support command that changes a project folder (undo,
// salvage): held while the command works, so that no run of the recovery tool
// starts on the folder meanwhile, and a refusal when a run holds it already.
#pragma once

#include <filesystem>
#include <ostream>

#include "krocore/filesupport/HubLock.h"

namespace hub {

// Takes the lock of the hub that holds `projectDir` into `lock`. False, with
// "tandrels-hub: COMMAND refused for DIR: a recovery is running ..." on `err`,
// when a run of the tool holds it. A hub that cannot be locked at all (not a
// folder) is no reason to refuse: no run can be working there.
bool HoldHubOrRefuse(const std::filesystem::path& projectDir, const char* command,
                     krocore::filesupport::HubLock& lock, std::ostream& err);

}  // namespace hub
