#include "projectfolder/Planners.h"

#include "krocore/filesupport/NativeEntry.h"
#include "projectfolder/Layout.h"
#include "projectfolder/StoreSwap.h"

namespace fs = std::filesystem;

namespace projectfolder {

using krocore::filesupport::EntryKind;

namespace {

Step Make(Action action, std::string text, OnFailure onFailure, std::vector<Step> compensation = {}) {
    return Step{std::move(action), std::move(text), onFailure, std::move(compensation)};
}

void AddLeftoverRemovals(Plan& plan, const FolderFacts& facts, FolderState state) {
    // Nothing waits on these: a removal that fails leaves them for the next run.
    for (const fs::path& entry : OwnLeftovers(facts, state))
        plan.Add(Make(Remove{entry, false},
                      "remove " + entry.lexically_relative(facts.dir).generic_u8string() + ", left by an interrupted run",
                      OnFailure::kIgnore));
}

// The steps that make a beta folder a current one: its version file (backed
// up first, never replacing a backup) and its ".kv2" name, the hub synced
// after the rename so that the next run finds that name. Its failure stops
// nothing that is done: the folder keeps ".kv" and the next run renames it.
void AddBetaRename(Plan& plan, const FolderFacts& facts, OnFailure onFailure) {
    const fs::path to = facts.dir.parent_path() / fs::u8path(WithExtension(facts.folderName, kCurrentExtension));
    plan.Add(Make(Rename{facts.dir, to}, "rename the beta folder " + facts.folderName + " to " + to.filename().u8string(),
                  onFailure));
}

void AddVersionSteps(Plan& plan, const FolderFacts& facts, const std::string& versionText, OnFailure onFailure) {
    for (Step& step : VersionSteps(facts.dir, versionText, onFailure)) plan.Add(std::move(step));
}

Step DropMove(const FolderFacts& facts, const fs::path& value, const git_oid& target) {
    return Make(DropBranchMove{facts.dir / kGit, kProductionBranch, value, target},
                std::string("drop the move of ") + kProductionBranch, OnFailure::kNextProject);
}

Step RenameBack(const fs::path& dir, const SetAsidePair& pair, OnFailure onFailure) {
    return Make(Rename{dir / pair.aside, dir / pair.live, false},
                std::string("rename ") + pair.aside + " back to " + pair.live, onFailure);
}

}  // namespace

std::vector<Step> VersionSteps(const fs::path& dir, const std::string& versionText, OnFailure onFailure) {
    // A beta folder passes through here once, and an interrupted earlier run
    // may have left a backup: the backup holds what "version" had before
    // this tool first touched it.
    return {Make(CopyNoReplace{dir / kVersionBackup.live, dir / kVersionBackup.aside},
                 std::string("keep ") + kVersionBackup.live + " as " + kVersionBackup.aside, onFailure),
            Make(WriteWhole{dir / kVersion, versionText}, std::string("write the current ") + kVersion, onFailure)};
}

std::vector<Step> GiveBackSteps(const fs::path& dir, bool deletedToo) {
    std::vector<Step> steps;
    // "deleted" may fail to go back (its live name taken): the sync database is what counts.
    if (deletedToo) steps.push_back(RenameBack(dir, kDeletedAside, OnFailure::kIgnore));
    steps.push_back(RenameBack(dir, kSyncAside, OnFailure::kNextProject));
    steps.push_back(Make(SyncFolder{dir}, "sync the project folder", OnFailure::kNextProject));
    return steps;
}

// The folder's set-aside "deleted" can go back under its free live name.
bool DeletedGoesBack(const FolderFacts& facts) {
    return facts.deletedAside != EntryKind::kNone && facts.deleted == EntryKind::kNone;
}

// What takes back a recovery's set-aside renames when the step after them
// fails: the renames, then the branch's value (which told the next run what
// this folder was until the sync state was back).
std::vector<Step> TakeBack(const FolderFacts& facts, bool deletedToo, const fs::path& value, const git_oid& target) {
    std::vector<Step> steps = GiveBackSteps(facts.dir, deletedToo);
    steps.push_back(DropMove(facts, value, target));
    return steps;
}

Plan PlanRecovery(const FolderFacts& facts, const RecoveryInput& input) {
    Plan plan;
    const fs::path& dir = facts.dir;
    const fs::path git = dir / kGit;
    const bool beta = IsBetaFolderName(facts.folderName);
    // The info file's entry is made durable by the folder's sync after the
    // set-aside renames: a power cut before it may take the file back, and
    // the folder then reads as set aside by the tool with nothing it can
    // finish (its value file names no commit of a known recovery), so the
    // next run gives the sync state back and recovers it afresh.
    plan.Add(Make(WriteWhole{dir / kRecoveryInfo, input.infoText, false}, std::string("write ") + kRecoveryInfo,
                  OnFailure::kEndWalk));
    if (input.rewriteVersion) AddVersionSteps(plan, facts, input.versionText, OnFailure::kEndWalk);
    // The branch's new value is written and made durable, with the commit,
    // before the sync state is set aside, so that afterwards only renames are
    // left, and a run that finds the folder set aside can tell from that
    // value what to finish. "production" must still hold what it held when
    // the properties were read (checked now and again under its lock): an
    // application that saved since would have that save replaced.
    const krostorage::git::BranchValue production = facts.session && *facts.session ? (*facts.session)->production
                                                                                   : facts.production;
    const fs::path value =
        krostorage::git::BranchValuePath(git, kProductionBranch, krocore::filesupport::CurrentProcessId());
    plan.Add(Make(WriteBranchValue{git, kProductionBranch, production, input.commit},
                  std::string("write ") + kProductionBranch + "'s new value beside the store", OnFailure::kNextProject));
    // Committing a recovered name while the sync state is still live would
    // make the next run recover the project a second time.
    plan.Add(Make(Rename{dir / kSyncAside.live, dir / kSyncAside.aside, false},
                  std::string("set ") + kSyncAside.live + " aside as " + kSyncAside.aside, OnFailure::kEndWalk,
                  {DropMove(facts, value, input.commit)}));
    const bool deleted = facts.deleted != EntryKind::kNone;
    if (deleted)
        plan.Add(Make(Rename{dir / kDeletedAside.live, dir / kDeletedAside.aside, false},
                      std::string("set ") + kDeletedAside.live + " aside as " + kDeletedAside.aside, OnFailure::kEndWalk,
                      TakeBack(facts, false, value, input.commit)));
    // Both renames are durable before the branch names the commit: a power
    // cut must not give back a live sync database beside a recovered name.
    plan.Add(Make(SyncFolder{dir}, "sync the project folder", OnFailure::kNextProject));
    // The value file stays until the sync state is back, so that a run killed
    // in between leaves a folder the next run can tell.
    plan.Add(Make(FinishBranchMove{git, kProductionBranch, value, production},
                  std::string("move ") + kProductionBranch + " to the recovery commit", OnFailure::kNextProject,
                  TakeBack(facts, deleted, value, input.commit)));
    if (beta) {
        // A beta folder gets the current version file whatever the answer to
        // the upgrade question; once only, when that answer wrote it already.
        if (!input.rewriteVersion) AddVersionSteps(plan, facts, input.versionText, OnFailure::kTell);
        AddBetaRename(plan, facts, OnFailure::kTell);
    }
    return plan;
}

Plan PlanFinish(const FolderFacts& facts, FolderState state, const std::string& versionText) {
    Plan plan;
    const fs::path& dir = facts.dir;
    switch (state) {
        case FolderState::kHalfRenamed:
            // Neither command that renames these has moved anything yet that
            // depends on the rename, so the live name is kept: the aside name goes.
            for (const fs::path& aside : facts.halfRenamed)
                plan.Add(Make(Remove{aside, false},
                              "remove " + aside.filename().u8string() + ", a second name a cut-short rename left",
                              OnFailure::kNextProject));
            plan.Add(Make(SyncFolder{dir}, "sync the project folder", OnFailure::kNextProject));
            return plan;
        case FolderState::kSalvageToFinish:
            AddStoreSwapSteps(plan, dir / kGit, facts.halfSwap->scratch, facts.halfSwap->stamp);
            return plan;
        case FolderState::kMoveToFinish: {
            // The "deleted" rename the interrupted run may not have reached,
            // then one sync: its renames may not have been durable when it
            // was killed.
            if (facts.deleted != EntryKind::kNone && facts.deletedAside == EntryKind::kNone)
                plan.Add(Make(Rename{dir / kDeletedAside.live, dir / kDeletedAside.aside, false},
                              std::string("set ") + kDeletedAside.live + " aside as " + kDeletedAside.aside,
                              OnFailure::kIgnore));
            plan.Add(Make(SyncFolder{dir}, "sync the project folder", OnFailure::kNextProject));
            // Someone took the lock or moved the branch since: the sync state
            // goes back, and the project is recovered afresh from what
            // "production" holds now.
            const fs::path from = FinishFrom(facts);
            // A "deleted" set aside, by the step above or before it, goes
            // back too; where there is none its rename back fails, ignored.
            plan.Add(Make(FinishBranchMove{dir / kGit, kProductionBranch, from, facts.production},
                          std::string("finish moving ") + kProductionBranch + " to the recovery commit",
                          OnFailure::kNextProject,
                          TakeBack(facts, facts.deleted != EntryKind::kNone || facts.deletedAside != EntryKind::kNone,
                                   from, NamedBy(facts, from))));
            AddLeftoverRemovals(plan, facts, state);
            if (facts.betaNameFree) {
                AddVersionSteps(plan, facts, versionText, OnFailure::kTell);
                AddBetaRename(plan, facts, OnFailure::kTell);
            }
            return plan;
        }
        case FolderState::kSetAsideToGiveBack:
            for (Step& step : GiveBackSteps(dir, DeletedGoesBack(facts))) plan.Add(std::move(step));
            // The marks go only now: until the sync state was back they told
            // the next run what this folder is.
            AddLeftoverRemovals(plan, facts, state);
            return plan;
        case FolderState::kBetaToRename:
            AddLeftoverRemovals(plan, facts, state);
            AddVersionSteps(plan, facts, versionText, OnFailure::kTell);
            AddBetaRename(plan, facts, OnFailure::kTell);
            return plan;
        case FolderState::kToBeRecovered:
        case FolderState::kRecorded:
        case FolderState::kUndone:
        case FolderState::kRecovered:
        case FolderState::kBetaNameTaken:
        case FolderState::kStuck: AddLeftoverRemovals(plan, facts, state); return plan;
        default: return plan;
    }
}

}  // namespace projectfolder
