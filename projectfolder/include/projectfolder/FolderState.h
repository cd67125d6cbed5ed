// What a project folder is, told once from what is on disk, for every
// command that looks at one: the recovery tool acts on it, `status` words it,
// undo and salvage refuse or go on from it. Each state names the one command
// that goes on from it, so no two commands send the user to each other.
#pragma once

#include <filesystem>
#include <string>

#include "krostorage/GitWrap.h"
#include "projectfolder/Interrupted.h"
#include "projectfolder/RecoveryMarks.h"

namespace projectfolder {

enum class FolderState {
    kNotAProject,       // no live sync database and nothing set aside
    kToBeRecovered,     // a live sync database: the tool recovers it
    kRecorded,          // the same, with the info file of a run that stopped before setting aside
    kHalfRenamed,       // a set-aside pair's two names are one file (a rename by link and unlink, cut short)
    kSalvageToFinish,   // no live store: a salvage's swap was cut short
    kMoveToFinish,      // the tool was cut short before moving production: it finishes
    kSetAsideToGiveBack,  // the tool set it aside with nothing it can finish: sync state back, recovered afresh
    kBetaToRename,      // recovered, still named ".kv", and ".kv2" is free
    kRecovered,         // recovered; nothing is left to do
    kStoreUnreadable,   // set aside, but the store cannot be read
    kStuck,             // set aside without a recovery commit, and no run of the tool left it so
};

struct FolderLook {
    FolderState state = FolderState::kNotAProject;
    InterruptedRun run;  // what FindInterruptedRun found (its recovery commit, leftovers, foreign lock)
    std::string error;   // kStoreUnreadable: why
};

// `repo` is the folder's open repository (empty when it could not be opened);
// nothing is changed.
FolderLook Classify(const std::filesystem::path& projectDir, const krostorage::git::RepoPtr& repo);

// The command that goes on from `state`: "the recovery tool", "tandrels-hub
// undo", "tandrels-hub salvage", or empty when nothing is left to do.
const char* GoesOnWith(FolderState state);

}  // namespace projectfolder
