#include "UndoRecovery.h"

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "ProjectStore.h"
#include "common/HubGit.h"
#include "common/HubGuard.h"
#include "common/Texts.h"
#include "krocore/config/Config.h"
#include "krocore/filesupport/Dir.h"
#include "krocore/filesupport/File.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/filesupport/NativeFile.h"
#include "krocore/process/StopRequest.h"
#include "krostorage/Git.h"
#include "projectfolder/FolderPlan.h"
#include "projectfolder/FolderState.h"
#include "projectfolder/Layout.h"
#include "projectfolder/RecoveryMarks.h"

namespace fs = std::filesystem;

namespace hub {

namespace pf = projectfolder;
using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

namespace {

using krostorage::git::RepoPtr;

using pf::kUndonePrefix;

struct Plan {
    fs::path dir;     // the folder as it is now, looked at
    fs::path target;  // where the steps work: the same, or its name after the folder's rename
    pf::Plan steps;
    std::string refusal;        // set when the undo must not start
    bool alreadyUndone = false;  // an undo already gave the folder back
};

bool Refuse(Plan& plan, const std::string& why) {
    plan.refusal = why;
    return false;
}

// "undone_<name>", or "undone_2_<name>" and so on when an earlier undo took
// it; the name that is already the same file, where a rename by link and
// unlink was cut short between the two.
std::string KeptName(const fs::path& dir, const std::string& name) {
    std::string kept = kUndonePrefix + name;
    for (int n = 2; KindOfEntry(dir / kept) != EntryKind::kNone; ++n) {
        if (krocore::filesupport::IsSameEntry(dir / name, dir / kept)) return kept;
        kept = kUndonePrefix + std::to_string(n) + "_" + name;
    }
    return kept;
}

void AddRename(Plan& plan, const std::string& from, const std::string& to, const std::string& why) {
    plan.steps.Add(pf::RenameStep("rename " + from + " to " + to + why, plan.target / from, plan.target / to));
}

// Entries the recovery makes as files; anything else of that name was not
// made by it and is not touched.
bool CheckFilesOnly(Plan& plan) {
    for (const char* name : {pf::kSyncAside.aside, pf::kDeletedAside.aside, pf::kVersionBackup.aside, pf::kRecoveryInfo, pf::kVersion}) {
        const EntryKind kind = KindOfEntry(plan.dir / name);
        if (kind != EntryKind::kNone && kind != EntryKind::kRegular)
            return Refuse(plan, std::string(name) + " is " + KindName(kind) + ", not a file a recovery makes");
    }
    return true;
}

// The store's entries that undo reads or moves: a link, FIFO or folder there
// was not made by git or the tool, and reading one could wait for ever.
bool CheckStoreEntries(Plan& plan) {
    const fs::path gitFolder = plan.dir / pf::kGit;
    const fs::path entries[] = {gitFolder / "HEAD", krostorage::git::BranchPath(gitFolder, pf::kProductionBranch),
                                krostorage::git::BranchLockPath(gitFolder, pf::kProductionBranch)};
    for (const fs::path& entry : entries) {
        const EntryKind kind = KindOfEntry(entry);
        if (kind != EntryKind::kNone && kind != EntryKind::kRegular)
            return Refuse(plan, entry.lexically_relative(plan.dir).generic_string() + " is " + KindName(kind) +
                                    ", not a file git or the tool makes");
    }
    return true;
}

// The branch value a lock file holds; false when it is not a regular file or
// cannot be read. Opened as the tool opens entries: never through a link,
// never waiting on a FIFO.
bool ReadLockValue(const fs::path& lock, std::string& value) {
    try {
        krocore::filesupport::NativeFile file = krocore::filesupport::NativeFile::OpenForReading(lock);
        // A branch value is one id and a line end; anything longer is not one.
        std::string bytes(GIT_OID_HEXSZ + 2, '\0');
        bytes.resize(static_cast<size_t>(file.Read(bytes.data(), bytes.size())));
        value = bytes;
        return true;
    } catch (const krocore::config::kro_exception&) {
        return false;
    }
}

// Both the set-aside name and the name to restore are there: restoring would
// have to replace one.
bool CheckFree(Plan& plan, const char* aside, const char* own) {
    if (KindOfEntry(plan.dir / aside) == EntryKind::kNone || KindOfEntry(plan.dir / own) == EntryKind::kNone) return true;
    // One file under both names: a rename cut short, which the rename step finishes.
    if (krocore::filesupport::IsSameEntry(plan.dir / aside, plan.dir / own)) return true;
    return Refuse(plan, std::string(own) + " is already there beside " + aside + "; undo would have to replace it");
}

// The parent is in the store: undo never points production at nothing.
bool HasCommit(const fs::path& gitFolder, const git_oid& id) {
    RepoPtr repo;
    std::string ignored;
    if (krostorage::git::OpenRepositoryReadOnly(krocore::filesupport::Dir(gitFolder), kLookBusyMilliseconds, repo,
                                                ignored) != krostorage::git::ReadOnlyOpen::kOpened)
        return false;
    krostorage::git::Wrap<git_commit> commit;
    return git_commit_lookup(&commit.ptr, repo->ptr, &id) == 0;
}

// Values of production a killed undo left on its way to `parent`.
void PlanValueLeftovers(Plan& plan, const git_oid& parent) {
    for (const fs::path& value : krostorage::git::LeftBranchValues(plan.dir / pf::kGit, pf::kProductionBranch)) {
        git_oid id;
        // One without an id is a move killed before it wrote its value.
        if (!krostorage::git::ReadBranchValueFile(value, id) || git_oid_equal(&id, &parent))
            plan.steps.Add(pf::RemoveStep("remove git/" + value.filename().u8string() +
                                              ", the value of a move a killed undo began",
                                          value));
    }
}

// The branch step, when "production" is at the recovery commit.
bool PlanBranch(Plan& plan, bool& recoveredInStore) {
    const StoreLook look = LookAtStore(plan.dir);
    if (!look.hasGitFolder) return Refuse(plan, "no git folder: this is no project store");
    if (!look.repo) return Refuse(plan, Join(look.problems, "; "));
    const krocore::Result<std::optional<pf::RecoveryCommit>> onProduction =
        pf::FindRecoveryCommit(look.repo, pf::RecoveryComment(plan.dir));
    if (!onProduction) return Refuse(plan, onProduction.error().Text());
    const int result = *onProduction ? 1 : 0;
    const pf::RecoveryCommit found = onProduction->value_or(pf::RecoveryCommit{});
    // A writer's lock file holds the branch's new value until it is renamed
    // onto the branch. One holding the recovery commit's parent is an undo's
    // own move, cut short: renaming it finishes that move. Any other (the
    // recovery tool's, killed while moving the branch, or someone's now) keeps
    // the branch from moving, so the next run would fail on it too.
    const fs::path gitFolder = plan.dir / pf::kGit;
    const fs::path lock = krostorage::git::BranchLockPath(gitFolder, pf::kProductionBranch);
    if (KindOfEntry(lock) != EntryKind::kNone) {
        std::string content;
        if (result == 0 || found.depth > 0 || !ReadLockValue(lock, content) || content != HexId(found.parent) + "\n")
            return Refuse(plan, "git/refs/heads/production.lock is there: a writer holds production, or one was killed "
                                "holding it; when no application and no tool is running, remove it and run undo again");
    }
    recoveredInStore = result > 0;
    if (result == 0) return true;
    if (found.depth > 0)
        return Refuse(plan, "production has moved past the recovery commit: " + std::to_string(found.depth) +
                                " commit(s) were saved after it, and undoing would drop them");
    const git_oid recovery = found.id, parent = found.parent;
    krostorage::git::BranchValue atRecovery;
    atRecovery.exists = true;
    atRecovery.id = recovery;
    if (KindOfEntry(lock) == EntryKind::kRegular) {
        plan.steps.Add(pf::FinishBranchMoveStep("finish moving production back to " + HexId(parent) +
                                                    ", which an undo cut short began",
                                                gitFolder, pf::kProductionBranch, lock, atRecovery));
        PlanValueLeftovers(plan, parent);
        return true;
    }
    if (!found.onlyProperties)
        return Refuse(plan, "the recovery commit " + HexId(found.id) +
                                " changes more than \"properties\"; it is not one the tool made");
    if (!HasCommit(gitFolder, parent))
        return Refuse(plan, "the recovery commit's parent " + HexId(parent) + " is not in the store");
    plan.steps.Add(pf::MoveBranchStep("move production from the recovery commit " + HexId(recovery) + " back to " +
                                          HexId(parent),
                                      gitFolder, pf::kProductionBranch, atRecovery, parent));
    PlanValueLeftovers(plan, parent);
    return true;
}

// Whether the folder was a beta one: the recovery's record says; for a
// recovery that left no record, support says, where the files cannot tell.
bool TellWasBeta(Plan& plan, const UndoOptions& options, bool& wasBeta) {
    const std::string name = plan.dir.filename().string();
    if (const std::optional<std::string> before = pf::RecordedFolderName(plan.dir)) {
        wasBeta = pf::IsBetaFolderName(*before);
        if (options.wasBeta && *options.wasBeta != wasBeta)
            return Refuse(plan, "the recovery recorded that " + name + " was the folder " + *before + ", which --was-" +
                                    (*options.wasBeta ? "beta" : "current") + " contradicts");
        return true;
    }
    // An empty backup is what a beta folder's upgrade leaves, but also what a
    // current folder without a version file gets from the upgrade answer yes.
    // Renaming a current folder to ".kv" would hand the applications a folder
    // of the wrong kind, so undo does not guess: support says which it was.
    if (!options.wasBeta && pf::LooksUpgradedFromBeta(plan.dir))
        return Refuse(plan, "cannot tell whether " + name +
                                " was a beta folder (its old version file was empty or missing): run undo again with "
                                "--was-beta to give it its \".kv\" name back, or --was-current to keep \".kv2\"");
    wasBeta = options.wasBeta.value_or(false);
    return true;
}

bool PlanFolderName(Plan& plan, const UndoOptions& options) {
    const std::string name = plan.dir.filename().string();
    if (!pf::HasExtension(name, pf::kCurrentExtension)) return true;
    bool wasBeta = false;
    if (!TellWasBeta(plan, options, wasBeta)) return false;
    if (!wasBeta) return true;
    const std::string beta = pf::WithExtension(name, pf::kBetaExtension);
    if (KindOfEntry(plan.dir.parent_path() / beta) != EntryKind::kNone)
        return Refuse(plan, beta + " is already there; the folder cannot get its beta name back");
    plan.steps.Add(pf::RenameStep("rename the folder " + name + " back to " + beta + " (it was a beta folder)", plan.dir,
                                  plan.dir.parent_path() / beta));
    // The steps after this one work in the renamed folder.
    plan.target = plan.dir.parent_path() / beta;
    return true;
}

void PlanFiles(Plan& plan) {
    const fs::path& dir = plan.dir;
    if (KindOfEntry(dir / pf::kRecoveryInfo) == EntryKind::kRegular)
        AddRename(plan, pf::kRecoveryInfo, KeptName(dir, pf::kRecoveryInfo), "");
    if (KindOfEntry(dir / pf::kVersionBackup.aside) == EntryKind::kRegular) {
        if (KindOfEntry(dir / pf::kVersion) == EntryKind::kRegular)
            AddRename(plan, pf::kVersion, KeptName(dir, pf::kVersion), " (the version the recovery wrote)");
        std::error_code ec;
        if (fs::file_size(dir / pf::kVersionBackup.aside, ec) > 0 || ec)
            AddRename(plan, pf::kVersionBackup.aside, pf::kVersion, "");
        else
            AddRename(plan, pf::kVersionBackup.aside, KeptName(dir, pf::kVersionBackup.aside),
                      " (it is empty: there was no version file before)");
    }
    if (KindOfEntry(dir / pf::kDeletedAside.aside) == EntryKind::kRegular) AddRename(plan, pf::kDeletedAside.aside, pf::kDeleted, "");
    // Last: from here on the tool takes the folder for one to recover.
    if (KindOfEntry(dir / pf::kSyncAside.aside) == EntryKind::kRegular) AddRename(plan, pf::kSyncAside.aside, pf::kSync, "");
}

// Where an undo cut short after renaming the folder left it.
fs::path FolderToUndo(const fs::path& given, std::ostream& out) {
    const std::string name = given.filename().string();
    if (KindOfEntry(given) != EntryKind::kNone || !pf::HasExtension(name, pf::kCurrentExtension)) return given;
    const fs::path beta = given.parent_path() / pf::WithExtension(name, pf::kBetaExtension);
    if (KindOfEntry(beta) != EntryKind::kFolder) return given;
    out << "the folder is already back to its beta name: going on in " << ConsoleText(beta.string()) << "\n";
    return beta;
}

bool MakePlan(const fs::path& projectDir, const UndoOptions& options, Plan& plan) {
    const EntryKind kind = KindOfEntry(projectDir);
    if (kind != EntryKind::kFolder)
        return Refuse(plan, kind == EntryKind::kNone ? "no such folder" : std::string("it is ") + KindName(kind));
    // The folder's one read, which every command shares.
    const pf::FolderRead read = pf::ReadFolder(plan.dir, pf::StoreAccess::kEntriesOnly);
    const pf::FolderFacts& facts = read.facts;
    if (pf::Classify(facts) == pf::FolderState::kSalvageToFinish)
        return Refuse(plan, "a salvage was cut short after it kept the damaged store aside: run tandrels-hub salvage "
                            "(or the recovery tool) first, which puts the new store in place");
    if (!CheckFilesOnly(plan) || !CheckStoreEntries(plan) || !CheckFree(plan, pf::kSyncAside.aside, pf::kSync) ||
        !CheckFree(plan, pf::kDeletedAside.aside, pf::kDeleted))
        return false;
    bool recoveredInStore = false;
    if (!PlanBranch(plan, recoveredInStore)) return false;
    const bool setAside = KindOfEntry(plan.dir / pf::kSyncAside.aside) == EntryKind::kRegular;
    if (!recoveredInStore && !setAside && KindOfEntry(plan.dir / pf::kRecoveryInfo) == EntryKind::kNone &&
        KindOfEntry(plan.dir / pf::kVersionBackup.aside) == EntryKind::kNone) {
        // What undo keeps of a recovery tells a folder it gave back already
        // (a run whose last sync was cut short, say) from one never recovered.
        if (facts.undoneMark && facts.liveSync && facts.syncAside == EntryKind::kNone) {
            plan.alreadyUndone = true;
            return true;
        }
        return Refuse(plan, std::string("it was never recovered: no recovery commit on production, no ") +
                                pf::kSyncAside.aside + ", no " + pf::kRecoveryInfo + " and no " + pf::kVersionBackup.aside);
    }
    // A folder the tool never set aside was never renamed either.
    if ((setAside || recoveredInStore) && !PlanFolderName(plan, options)) return false;
    PlanFiles(plan);
    return true;
}

}  // namespace

int UndoRecovery(const fs::path& projectDir, const UndoOptions& options, std::ostream& out, std::ostream& err) {
    krocore::filesupport::HubLock hubLock;
    if (!HoldHubOrRefuse(projectDir, "undo", hubLock, err)) return 1;
    Plan plan;
    plan.dir = plan.target = FolderToUndo(projectDir, out);
    if (!MakePlan(plan.dir, options, plan)) {
        err << "tandrels-hub: undo refused for " << ConsoleText(projectDir.string()) << ": " << ConsoleText(plan.refusal)
            << "; nothing was changed\n";
        return 1;
    }
    if (plan.alreadyUndone) {
        // Its own sync comes first: the run that gave it back may have been cut short before it.
        krocore::filesupport::SyncFolder(plan.dir);
        krocore::filesupport::SyncFolder(plan.dir.parent_path());
        out << "already undone: " << ConsoleText(plan.target.string()) << " is to be recovered again\n";
        return 0;
    }
    if (options.dryRun) {
        for (const pf::Step& step : plan.steps.Steps()) out << "would " << ConsoleText(step.text) << "\n";
    } else {
        // A stop asked for during a step takes effect once that step is done.
        const pf::Applied applied = pf::ApplyPlan(
            plan.steps, [&out](const pf::Step& step) { out << ConsoleText(step.text) << "\n" << std::flush; },
            [] { return krocore::process::StopStatus() != 0; });
        if (applied.stopped) {
            err << "tandrels-hub: undo stopped by " << krocore::process::StopCause()
                << " before: " << ConsoleText(plan.steps.Steps()[applied.done].text)
                << (applied.done == 0 ? "; nothing was changed\n"
                                      : "; the steps before it are done, and running undo again goes on from here\n");
            return krocore::process::StopStatus();
        }
        if (applied.failure) {
            err << "tandrels-hub: undo stopped: cannot " << ConsoleText(applied.failure->step) << ": "
                << ConsoleText(applied.failure->cause)
                << "; the steps before it are done, and running undo again goes on from here\n";
            return 1;
        }
    }
    if (options.dryRun)
        out << "dry run: nothing was changed\n";
    else
        out << "undone: " << ConsoleText(plan.target.string()) << " is to be recovered again\n";
    return 0;
}

}  // namespace hub
