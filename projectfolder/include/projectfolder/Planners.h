// The plans the recovery tool applies to a project folder, made from its
// facts and state and nothing else: pure, so that a plan can be printed
// (`--dry-run`) and tested before anything is applied.
#pragma once

#include <git2.h>

#include <optional>
#include <string>

#include "projectfolder/FolderPlan.h"
#include "projectfolder/FolderState.h"

namespace projectfolder {

// What a recovery writes, made before planning: the texts of the files and
// the recovery commit, already in the store (it only adds objects, which are
// harmless when nothing names them).
struct RecoveryInput {
    std::string infoText;                    // "recovery_info.txt"
    std::string versionText;                 // the current "version"
    bool rewriteVersion = false;             // the answer yes to the upgrade question
    git_oid commit{};                        // the recovery commit, whose parent is the session's commit
};

// A folder in state kToBeRecovered, kRecorded or kUndone, recovered, in an
// order where every state a kill or a power cut leaves between two steps is
// one that Classify tells and the next run finishes or undoes: the files
// written, the branch's new value made durable beside the store, the sync
// state set aside, production moved (a failure gives the sync state back),
// a beta folder renamed.
Plan PlanRecovery(const FolderFacts& facts, const RecoveryInput& input);

// What the tool does with a folder before (or instead of) recovering it: it
// finishes what a cut-short run left (a rename, a salvage's swap, a move of
// production, a beta folder's rename), gives back a sync state it cannot
// finish, and removes its own leftovers. A beta folder renamed gets the
// current version file (`versionText`) first. Empty when there is nothing to do.
Plan PlanFinish(const FolderFacts& facts, FolderState state, const std::string& versionText);

// The version file rewritten with `versionText`, its old content kept as
// "pre_recovery_version" first (an existing regular backup is never
// replaced; anything else by that name saves nothing, so "version" is not
// rewritten then).
std::vector<Step> VersionSteps(const std::filesystem::path& projectDir, const std::string& versionText,
                               OnFailure onFailure);

// The steps that give the set-aside sync state back: "pre_recovery_deleted"
// first (with `deletedToo`), "pre_recovery_sync.sqlite3" last (until it is
// back the folder still reads as set aside), then the folder's sync.
std::vector<Step> GiveBackSteps(const std::filesystem::path& projectDir, bool deletedToo);

}  // namespace projectfolder
