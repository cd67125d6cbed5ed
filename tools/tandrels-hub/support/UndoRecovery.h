// `undo`: takes one recovery of a project folder back, so that the folder is
// again "to be recovered" as it was: "production" back to the recovery
// commit's parent, a beta folder's old name back, and the set-aside files back
// under their own names; what the recovery wrote is kept under "undone_"
// names. Every rename never replaces; each step is planned from what the
// folder shows, so an undo cut short finishes when run again.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

namespace hub {

struct UndoOptions {
    bool dryRun = false;
    // Whether a ".kv2" folder was a beta folder that the recovery renamed;
    // unset: told from its files (see LooksUpgradedFromBeta).
    std::optional<bool> wasBeta;
};

// Prints the steps on `out` (with dryRun, without doing them) and refusals
// and failures on `err`. 0 when undone (or, with dryRun, when it could be).
int UndoRecovery(const std::filesystem::path& projectDir, const UndoOptions& options, std::ostream& out,
                 std::ostream& err);

}  // namespace hub
