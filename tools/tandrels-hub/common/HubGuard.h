// The hub's lock for a support command that changes a project folder (undo,
// salvage): held while the command works, so that no run of the recovery tool
// starts on the folder meanwhile, and a refusal when a run holds it already.
#pragma once

#include <filesystem>
#include <ostream>

#include "krocore/filesupport/HubLock.h"

namespace hub {

// Takes the lock of the hub that holds `projectDir` (given in any form: its
// real hub is found first) into `lock`. False, with
// "tandrels-hub: COMMAND refused for DIR: ..." on `err`, when a run of the
// tool holds it, and when the lock cannot be taken at all (with the cause):
// only a folder or hub that is not there needs no lock, as there is nothing
// to change.
bool HoldHubOrRefuse(const std::filesystem::path& projectDir, const char* command,
                     krocore::filesupport::HubLock& lock, std::ostream& err);

}  // namespace hub
