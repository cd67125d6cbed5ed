#include "krocore/filesupport/NativeEntry.h"
#include "UndoRecovery.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "HubGit.h"
#include "ProjectMarks.h"
#include "ProjectStore.h"
#include "Texts.h"
#include "krocore/filesupport/Dir.h"
#include "krocore/filesupport/File.h"
#include "krostorage/Git.h"

namespace fs = std::filesystem;

namespace hub {

namespace {

using krostorage::git::RepoPtr;

const char kUndonePrefix[] = "undone_";

struct Step {
    std::string text;
    std::function<bool()> run;  // false when it could not be done
};

struct Plan {
    fs::path dir;     // the folder as it is now, looked at
    fs::path target;  // where the steps work: the same, or its name after the folder's rename
    std::vector<Step> steps;
    std::string refusal;  // set when the undo must not start
};

bool Refuse(Plan& plan, const std::string& why) {
    plan.refusal = why;
    return false;
}

// "undone_<name>", or "undone_2_<name>" and so on when an earlier undo took it.
std::string KeptName(const fs::path& dir, const std::string& name) {
    std::string kept = kUndonePrefix + name;
    for (int n = 2; KindOf(dir / kept) != EntryKind::kAbsent; ++n)
        kept = kUndonePrefix + std::to_string(n) + "_" + name;
    return kept;
}

// The core layer's UTF-16 form of a native name, which gives back the same bytes.
krocore::UTF16String NameText(const std::string& native) { return krocore::filesupport::File(fs::path(native)).GetName(); }

bool RenameEntry(const fs::path& dir, const std::string& from, const std::string& to) {
    krocore::filesupport::File entry(dir / from);
    return entry.Rename(NameText(to));
}

void AddRename(Plan& plan, const std::string& from, const std::string& to, const std::string& why) {
    const fs::path dir = plan.target;
    plan.steps.push_back({"rename " + from + " to " + to + why, [dir, from, to] { return RenameEntry(dir, from, to); }});
}

// Entries the recovery makes as files; anything else of that name was not
// made by it and is not touched.
bool CheckFilesOnly(Plan& plan) {
    for (const char* name : {kPreRecoverySync, kPreRecoveryDeleted, kPreRecoveryVersion, kRecoveryInfo, kVersion}) {
        const EntryKind kind = KindOf(plan.dir / name);
        if (kind != EntryKind::kAbsent && kind != EntryKind::kFile)
            return Refuse(plan, std::string(name) + " is " + KindName(kind) + ", not a file a recovery makes");
    }
    return true;
}

// Both the set-aside name and the name to restore are there: restoring would
// have to replace one.
bool CheckFree(Plan& plan, const char* aside, const char* own) {
    if (KindOf(plan.dir / aside) == EntryKind::kAbsent || KindOf(plan.dir / own) == EntryKind::kAbsent) return true;
    return Refuse(plan, std::string(own) + " is already there beside " + aside + "; undo would have to replace it");
}

// "production" from `recovery` to `parent`, unless it moved meanwhile. Refs
// are files: the move needs no write access to the objects.
bool MoveProductionBack(const fs::path& gitFolder, const git_oid& recovery, const git_oid& parent) {
    RepoPtr repo;
    std::string ignored;
    if (krostorage::git::OpenRepositoryReadOnly(krocore::filesupport::Dir(gitFolder), kLookBusyMilliseconds, repo,
                                                ignored) != krostorage::git::ReadOnlyOpen::kOpened)
        return false;
    krostorage::git::CommitPtr commit = boost::make_shared<krostorage::git::Wrap<git_commit>>();
    if (git_commit_lookup(&commit->ptr, repo->ptr, &parent) != 0) return false;
    krostorage::git::BranchValue expected;
    expected.exists = true;
    expected.id = recovery;
    return krostorage::git::SetBranchToCommit(repo, krocore::utility::ImmutableString::CreateStatic("production"),
                                              commit, expected);
}

// The branch step, when "production" is at the recovery commit.
bool PlanBranch(Plan& plan, bool& recoveredInStore) {
    const StoreLook look = LookAtStore(plan.dir);
    if (!look.hasGitFolder) return Refuse(plan, "no git folder: this is no project store");
    if (!look.repo) return Refuse(plan, Join(look.problems, "; "));
    RecoveryCommit found;
    std::string error;
    const int result = FindRecoveryCommit(look.repo, RecoveryComment(plan.dir), found, error);
    if (result < 0) return Refuse(plan, error);
    // A writer's lock file holds the branch's new value until it is renamed
    // onto the branch. One holding the recovery commit's parent is an undo's
    // own move, cut short: renaming it finishes that move. Any other (the
    // recovery tool's, killed while moving the branch, or someone's now) keeps
    // the branch from moving, so the next run would fail on it too.
    const fs::path gitFolder = plan.dir / "git";
    const fs::path lock = ProductionLock(gitFolder);
    if (KindOf(lock) != EntryKind::kAbsent) {
        std::ifstream in(lock, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (result == 0 || found.depth > 0 || KindOf(lock) != EntryKind::kFile || content != HexId(found.parent) + "\n")
            return Refuse(plan, "git/refs/heads/production.lock is there: a writer holds production, or one was killed "
                                "holding it; when no application and no tool is running, remove it and run undo again");
    }
    recoveredInStore = result > 0;
    if (result == 0) return true;
    if (found.depth > 0)
        return Refuse(plan, "production has moved past the recovery commit: " + std::to_string(found.depth) +
                                " commit(s) were saved after it, and undoing would drop them");
    const git_oid recovery = found.id, parent = found.parent;
    if (KindOf(lock) == EntryKind::kFile) {
        plan.steps.push_back({"finish moving production back to " + HexId(parent) + ", which an undo cut short began",
                              [lock] { return krocore::filesupport::RenameReplacing(lock, lock.parent_path() / "production") == 0; }});
        return true;
    }
    if (!found.onlyProperties)
        return Refuse(plan, "the recovery commit " + HexId(found.id) +
                                " changes more than \"properties\"; it is not one the tool made");
    plan.steps.push_back({"move production from the recovery commit " + HexId(recovery) + " back to " + HexId(parent),
                          [gitFolder, recovery, parent] { return MoveProductionBack(gitFolder, recovery, parent); }});
    return true;
}

bool PlanFolderName(Plan& plan, const UndoOptions& options) {
    const std::string name = plan.dir.filename().string();
    if (!HasExtension(name, ".kv2")) return true;
    // An empty backup is what a beta folder's upgrade leaves, but also what a
    // current folder without a version file gets from the upgrade answer yes.
    // Renaming a current folder to ".kv" would hand the applications a folder
    // of the wrong kind, so undo does not guess: support says which it was.
    if (!options.wasBeta && LooksUpgradedFromBeta(plan.dir))
        return Refuse(plan, "cannot tell whether " + name +
                                " was a beta folder (its old version file was empty or missing): run undo again with "
                                "--was-beta to give it its \".kv\" name back, or --was-current to keep \".kv2\"");
    if (!options.wasBeta.value_or(false)) return true;
    const std::string beta = WithExtension(name, ".kv");
    if (KindOf(plan.dir.parent_path() / beta) != EntryKind::kAbsent)
        return Refuse(plan, beta + " is already there; the folder cannot get its beta name back");
    const fs::path dir = plan.dir;
    plan.steps.push_back({"rename the folder " + name + " back to " + beta + " (it was a beta folder)", [dir, beta] {
                              krocore::filesupport::Dir folder(dir);
                              return folder.Rename(NameText(beta));
                          }});
    // The steps after this one work in the renamed folder.
    plan.target = plan.dir.parent_path() / beta;
    return true;
}

void PlanFiles(Plan& plan) {
    const fs::path& dir = plan.dir;
    if (KindOf(dir / kRecoveryInfo) == EntryKind::kFile)
        AddRename(plan, kRecoveryInfo, KeptName(dir, kRecoveryInfo), "");
    if (KindOf(dir / kPreRecoveryVersion) == EntryKind::kFile) {
        if (KindOf(dir / kVersion) == EntryKind::kFile)
            AddRename(plan, kVersion, KeptName(dir, kVersion), " (the version the recovery wrote)");
        std::error_code ec;
        if (fs::file_size(dir / kPreRecoveryVersion, ec) > 0 || ec)
            AddRename(plan, kPreRecoveryVersion, kVersion, "");
        else
            AddRename(plan, kPreRecoveryVersion, KeptName(dir, kPreRecoveryVersion),
                      " (it is empty: there was no version file before)");
    }
    if (KindOf(dir / kPreRecoveryDeleted) == EntryKind::kFile) AddRename(plan, kPreRecoveryDeleted, kDeleted, "");
    // Last: from here on the tool takes the folder for one to recover.
    if (KindOf(dir / kPreRecoverySync) == EntryKind::kFile) AddRename(plan, kPreRecoverySync, kSync, "");
}

// Where an undo cut short after renaming the folder left it.
fs::path FolderToUndo(const fs::path& given, std::ostream& out) {
    const std::string name = given.filename().string();
    if (KindOf(given) != EntryKind::kAbsent || !HasExtension(name, ".kv2")) return given;
    const fs::path beta = given.parent_path() / WithExtension(name, ".kv");
    if (KindOf(beta) != EntryKind::kFolder) return given;
    out << "the folder is already back to its beta name: going on in " << ConsoleText(beta.string()) << "\n";
    return beta;
}

bool MakePlan(const fs::path& projectDir, const UndoOptions& options, Plan& plan) {
    const EntryKind kind = KindOf(projectDir);
    if (kind != EntryKind::kFolder)
        return Refuse(plan, kind == EntryKind::kAbsent ? "no such folder" : std::string("it is ") + KindName(kind));
    if (!CheckFilesOnly(plan) || !CheckFree(plan, kPreRecoverySync, kSync) ||
        !CheckFree(plan, kPreRecoveryDeleted, kDeleted))
        return false;
    bool recoveredInStore = false;
    if (!PlanBranch(plan, recoveredInStore)) return false;
    const bool setAside = KindOf(plan.dir / kPreRecoverySync) == EntryKind::kFile;
    if (!recoveredInStore && !setAside && KindOf(plan.dir / kRecoveryInfo) == EntryKind::kAbsent &&
        KindOf(plan.dir / kPreRecoveryVersion) == EntryKind::kAbsent)
        return Refuse(plan, "it was never recovered: no recovery commit on production, no pre_recovery_sync.sqlite3, "
                            "no recovery_info.txt and no pre_recovery_version");
    // A folder the tool never set aside was never renamed either.
    if ((setAside || recoveredInStore) && !PlanFolderName(plan, options)) return false;
    PlanFiles(plan);
    return true;
}

}  // namespace

int UndoRecovery(const fs::path& projectDir, const UndoOptions& options, std::ostream& out, std::ostream& err) {
    Plan plan;
    plan.dir = plan.target = FolderToUndo(projectDir, out);
    if (!MakePlan(plan.dir, options, plan)) {
        err << "tandrels-hub: undo refused for " << ConsoleText(projectDir.string()) << ": " << ConsoleText(plan.refusal)
            << "; nothing was changed\n";
        return 1;
    }
    for (const Step& step : plan.steps) {
        out << (options.dryRun ? "would " : "") << ConsoleText(step.text) << "\n" << std::flush;
        if (!options.dryRun && !step.run()) {
            err << "tandrels-hub: undo stopped: cannot " << ConsoleText(step.text)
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
