// The data-model "version" file and the upgrade of beta (".kv") folders.
#pragma once

#include <string>

#include "krocore/filesupport/Dir.h"

namespace tandrels {

// The current data model's "version" file, as bytes.
std::string CurrentVersionText();
// Rewrites the folder's version file, keeping its old content as
// "pre_recovery_version" (an existing backup is never replaced). On false
// `reason`, when given, names the file and the system's reason.
bool WriteUpgradedVersionFile(const krocore::filesupport::Dir& projectFolder, std::string* reason = nullptr);
// True when the folder was a beta folder and now has its ".kv2" name (and the
// current version file); the hub folder is synced after the rename.
bool UpgradeIfTandrelsBeta1(const krocore::filesupport::Dir& projectFolder);

}  // namespace tandrels
