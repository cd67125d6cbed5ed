#include "projectfolder/FolderState.h"

#include "krocore/filesupport/NativeEntry.h"
#include "projectfolder/Layout.h"
#include "projectfolder/StoreSwap.h"

namespace fs = std::filesystem;

namespace projectfolder {

using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

FolderLook Classify(const fs::path& projectDir, const krostorage::git::RepoPtr& repo) {
    FolderLook look;
    if (!HalfRenamedAsideNames(projectDir).empty()) {
        look.state = FolderState::kHalfRenamed;
        return look;
    }
    if (FindHalfDoneSwap(projectDir / kGit)) {
        look.state = FolderState::kSalvageToFinish;
        return look;
    }
    if (!IsSetAside(projectDir)) {
        // The tool's leftovers (its value files and lock), when the store tells.
        if (repo && repo->ptr) FindInterruptedRun(repo, projectDir, look.run, look.error);
        if (!HasLiveSync(projectDir))
            look.state = FolderState::kNotAProject;
        else if (KindOfEntry(projectDir / kRecoveryInfo) != EntryKind::kNone)
            look.state = FolderState::kRecorded;
        else
            look.state = FolderState::kToBeRecovered;
        return look;
    }
    if (!repo || !repo->ptr) {
        look.state = FolderState::kStoreUnreadable;
        look.error = "the store cannot be opened";
        return look;
    }
    if (!FindInterruptedRun(repo, projectDir, look.run, look.error)) {
        look.state = FolderState::kStoreUnreadable;
        return look;
    }
    switch (look.run.kind) {
        case Interruption::kMoveToFinish: look.state = FolderState::kMoveToFinish; break;
        case Interruption::kSetAsideToUndo: look.state = FolderState::kSetAsideToGiveBack; break;
        case Interruption::kBetaToRename: look.state = FolderState::kBetaToRename; break;
        case Interruption::kNone: look.state = look.run.recovered ? FolderState::kRecovered : FolderState::kStuck; break;
    }
    return look;
}

const char* GoesOnWith(FolderState state) {
    switch (state) {
        case FolderState::kNotAProject:
        case FolderState::kRecovered: return "";
        case FolderState::kSalvageToFinish:
        case FolderState::kStoreUnreadable: return "tandrels-hub salvage";
        case FolderState::kStuck: return "tandrels-hub undo";
        case FolderState::kToBeRecovered:
        case FolderState::kRecorded:
        case FolderState::kHalfRenamed:
        case FolderState::kMoveToFinish:
        case FolderState::kSetAsideToGiveBack:
        case FolderState::kBetaToRename: return "the recovery tool";
    }
    return "";
}

}  // namespace projectfolder
