// What an interrupted run of the recovery tool left in a project folder, told
// apart from what anyone else may have left: the tool's own marks are its
// branch value files ("git/production.move-<pid>"), a branch lock whose
// content is a commit it made (its message carries the comment of the
// folder's "recovery_info.txt"), and the scratch entries of its whole-file
// writes. A lock with any other content may be the application's and is
// never counted as the tool's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "krostorage/Git.h"
#include "projectfolder/RecoveryMarks.h"

namespace projectfolder {

enum class Interruption {
    kNone,            // nothing of the tool's own is half-done here
    kMoveToFinish,    // set aside, and the tool's value file or lock names the
                      // recovery commit whose parent "production" holds: only
                      // the branch move (and maybe the "deleted" rename) is left
    kSetAsideToUndo,  // set aside by the tool (its value file or lock is still
                      // there) with no commit that can be finished: the sync
                      // state goes back, so the folder is recovered as usual
    kBetaToRename,    // recovered, but still named ".kv", and the ".kv2" name is free
};

struct InterruptedRun {
    Interruption kind = Interruption::kNone;
    std::filesystem::path left;                    // kMoveToFinish: the value file or lock to finish from
    krostorage::git::BranchValue production;       // what "production" holds now
    std::vector<std::filesystem::path> leftovers;  // the tool's own value files and lock not needed any more
    std::filesystem::path foreignLock;             // a branch lock the tool did not make (empty: none)
    bool recovered = false;                        // set aside, and "production" has the recovery commit
    RecoveryCommit recovery;                       // that commit, when `recovered`
};

// Looks at the folder and its open repository; changes nothing. False, with
// `error`, when the store cannot be read; `found` is set only on true.
bool FindInterruptedRun(const krostorage::git::RepoPtr& repo, const std::filesystem::path& projectDir,
                        InterruptedRun& found, std::string& error);

// Puts the set-aside sync state back under its live names: "pre_recovery_deleted"
// to "deleted", then "pre_recovery_sync.sqlite3" to "sync.sqlite3", each only
// when the live name is free (a rename never replaces), then syncs the folder.
// False, with `error`, when "sync.sqlite3" could not be given back.
bool PutSyncStateBack(const std::filesystem::path& projectDir, std::string& error);

// Scratch entries of the tool's own whole-file writes in the folder
// ("recovery_info.txt.partial-<pid>", "version.partial-<pid>",
// "pre_recovery_version.partial-<pid>"): a killed run's, once no run holds
// the hub. Sorted.
std::vector<std::filesystem::path> OwnScratchEntries(const std::filesystem::path& projectDir);

}  // namespace projectfolder
