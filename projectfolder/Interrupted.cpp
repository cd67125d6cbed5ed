#include "projectfolder/Interrupted.h"

#include <algorithm>

#include "krocore/filesupport/AtomicFile.h"
#include "krocore/filesupport/NativeEntry.h"
#include "krocore/utility/ImmutableString.h"
#include "krostorage/GitReport.h"
#include "projectfolder/Layout.h"
#include "projectfolder/RecoveryMarks.h"
#include "projectfolder/StoreSwap.h"

namespace fs = std::filesystem;

namespace projectfolder {

namespace {

using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;
using krostorage::git::Wrap;

// A commit this tool made for the folder's current recovery: a recovery
// message with the folder's own comment and one parent, which `parent` gets.
bool IsOwnRecoveryCommit(const krostorage::git::RepoPtr& repo, const git_oid& id, const std::string& comment,
                         git_oid& parent) {
    if (comment.empty()) return false;
    Wrap<git_commit> commit;
    if (git_commit_lookup(&commit.ptr, repo->ptr, &id) != 0) return false;  // gone with a rolled-back write
    if (git_commit_parentcount(commit.ptr) != 1 || !IsRecoveryMessage(git_commit_message(commit.ptr), comment))
        return false;
    parent = *git_commit_parent_id(commit.ptr, 0);
    return true;
}

// The store holds no object of that id (a store that cannot be read counts
// as holding it: nothing is concluded from a failure).
bool HasObject(const krostorage::git::RepoPtr& repo, const git_oid& id) {
    Wrap<git_odb> odb;
    if (git_repository_odb(&odb.ptr, repo->ptr) != 0) return true;
    return git_odb_exists(odb.ptr, &id) != 0;
}

}  // namespace

bool FindInterruptedRun(const krostorage::git::RepoPtr& repo, const fs::path& projectDir, InterruptedRun& found,
                        std::string& error) {
    if (!repo || !repo->ptr) {
        error = "no repository";
        return false;
    }
    const auto branch = krocore::utility::ImmutableString::CreateStatic(kProductionBranch);
    InterruptedRun run;
    if (!krostorage::git::ReadBranch(repo, branch, run.production)) {
        error = std::string(kProductionBranch) + " cannot be read: " + krostorage::git::LastErrorText();
        return false;
    }
    const fs::path gitDir = krostorage::git::RepositoryFolder(repo);
    const std::vector<fs::path> values = krostorage::git::LeftBranchValues(gitDir, kProductionBranch);
    const fs::path lock = krostorage::git::BranchLockPath(gitDir, kProductionBranch);
    const std::string comment = RecoveryComment(projectDir);

    // A commit is finished only from "production"'s present value, so that
    // no save that landed in between is reverted.
    auto onTop = [&](const git_oid& id) {
        git_oid parent;
        return IsOwnRecoveryCommit(repo, id, comment, parent) && run.production.exists &&
               git_oid_equal(&parent, &run.production.id);
    };
    git_oid lockValue{};
    bool lockIsOurs = false;
    if (KindOfEntry(lock) != EntryKind::kNone) {
        git_oid parent;
        // A lock naming a commit the store does not hold, in a folder this
        // tool set aside and with no value file of its own left (its lock is
        // that file renamed), is its own move whose commit went with a
        // damaged store (salvage keeps what survives): no writer takes a lock
        // for objects it has not written.
        lockIsOurs = krostorage::git::ReadBranchValueFile(lock, lockValue) &&
                     (IsOwnRecoveryCommit(repo, lockValue, comment, parent) ||
                      (!comment.empty() && values.empty() && IsSetAside(projectDir) && !HasObject(repo, lockValue)));
        if (!lockIsOurs) run.foreignLock = lock;
    }

    std::vector<fs::path> ours = values;
    if (lockIsOurs) ours.push_back(lock);
    if (!IsSetAside(projectDir)) {
        // Nothing was set aside, so nothing waits on these.
        run.leftovers = ours;
        found = run;
        return true;
    }

    RecoveryCommit recovery;
    const int recovered = FindRecoveryCommit(repo, comment, recovery, error);
    if (recovered < 0) return false;
    if (recovered == 1) {
        run.recovered = true;
        run.recovery = recovery;
        run.leftovers = ours;
        const std::string folderName = projectDir.filename().u8string();
        if (IsBetaFolderName(folderName) &&
            KindOfEntry(projectDir.parent_path() / fs::u8path(WithExtension(folderName, kCurrentExtension))) ==
                EntryKind::kNone)
            run.kind = Interruption::kBetaToRename;
        found = run;
        return true;
    }

    // Set aside, not recovered. The lock first: it is the later step.
    fs::path finishFrom;
    if (lockIsOurs && onTop(lockValue)) {
        finishFrom = lock;
    } else if (run.foreignLock.empty()) {
        for (const fs::path& value : values) {
            git_oid id;
            if (krostorage::git::ReadBranchValueFile(value, id) && onTop(id)) {
                finishFrom = value;
                break;
            }
        }
    }
    if (!finishFrom.empty()) {
        run.kind = Interruption::kMoveToFinish;
        run.left = finishFrom;
        for (const fs::path& entry : ours)
            if (entry != finishFrom) run.leftovers.push_back(entry);
    } else if (!ours.empty()) {
        // The tool set this folder aside and its commit cannot be finished: it
        // was rolled back, "production" moved on, or someone holds the lock.
        run.kind = Interruption::kSetAsideToUndo;
        run.leftovers = ours;
    } else if (!comment.empty() && run.foreignLock.empty()) {
        // Salvage keeps aside a lock whose commit did not survive; one naming
        // no commit of the store, beside this folder's recovery info, was this
        // tool's move, lost with the damaged store.
        for (const fs::path& kept : KeptAsideLocks(gitDir)) {
            git_oid id;
            if (krostorage::git::ReadBranchValueFile(kept, id) && !HasObject(repo, id))
                run.kind = Interruption::kSetAsideToUndo;
        }
    }
    // Anything else set aside without a recovery commit was not left by this
    // tool (or by an earlier version of it): it stays as it is.
    found = run;
    return true;
}

bool PutSyncStateBack(const fs::path& projectDir, std::string& error) {
    // "sync.sqlite3" last: until it is back the folder still reads as set aside.
    for (const SetAsidePair* pair : {&kDeletedAside, &kSyncAside}) {
        const fs::path aside = projectDir / pair->aside;
        if (KindOfEntry(aside) == EntryKind::kNone) continue;
        const int rc = krocore::filesupport::RenameNoReplace(aside, projectDir / pair->live);
        if (rc != 0 && pair == &kSyncAside) {
            error = std::string(pair->aside) + ": " + krocore::filesupport::ErrorText(rc);
            return false;
        }
    }
    krocore::filesupport::SyncFolder(projectDir);
    return true;
}

std::vector<fs::path> OwnScratchEntries(const fs::path& projectDir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(projectDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().u8string();
        for (const char* name : {kRecoveryInfo, kVersion, kVersionBackup.aside})
            if (krocore::filesupport::IsScratchNameOf(entry, name)) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace projectfolder
