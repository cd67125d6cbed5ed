#include "projectfolder/FolderState.h"

#include <algorithm>

#include "krocore/utility/ImmutableString.h"
#include "krostorage/GitReport.h"
#include "projectfolder/Interrupted.h"
#include "projectfolder/Layout.h"

namespace fs = std::filesystem;

namespace projectfolder {

using krocore::filesupport::EntryKind;
using krocore::filesupport::KindOfEntry;

namespace {

// How long a read-only look waits for another process's lock on a store:
// long enough to ride out another process's commit, short enough that a
// store held locked is told at once.
constexpr int kLookBusyMilliseconds = 100;

// The entries through which the tool writes into the repository: a link
// there would have it write into another repository or project.
void LookForLinks(FolderFacts& facts) {
    const fs::path git = facts.dir / kGit;
    if (KindOfEntry(facts.dir) == EntryKind::kLink)
        facts.unsafe.push_back("the project folder is a link, which could lead the tool's writes out of the hub");
    for (const fs::path& entry : {git, git / "refs", git / "refs" / "heads", git / krostorage::git::kObjectDatabaseName})
        if (KindOfEntry(entry) == EntryKind::kLink)
            facts.unsafe.push_back(entry.lexically_relative(facts.dir).generic_u8string() +
                                   " is a link, which could lead the tool's writes out of the project");

}

void ReadEntries(FolderFacts& facts) {
    const fs::path& dir = facts.dir;
    facts.folderName = dir.filename().u8string();
    facts.identity = krocore::filesupport::IdentityOf(dir);
    facts.liveSync = HasLiveSync(dir);
    facts.gitFolder = KindOfEntry(dir / kGit) != EntryKind::kNone;
    facts.syncAside = KindOfEntry(dir / kSyncAside.aside);
    facts.deleted = KindOfEntry(dir / kDeletedAside.live);
    facts.deletedAside = KindOfEntry(dir / kDeletedAside.aside);
    facts.recoveryInfo = KindOfEntry(dir / kRecoveryInfo);
    facts.undoneMark = KindOfEntry(dir / (std::string(kUndonePrefix) + kRecoveryInfo)) == EntryKind::kRegular;
    // A name longer than a file system takes (255 bytes) is no other folder's:
    // the rename's own failure then says why it cannot be had.
    const std::string current = WithExtension(facts.folderName, kCurrentExtension);
    facts.betaNameFree = IsBetaFolderName(facts.folderName) &&
                         (current.size() > 255 ||
                          KindOfEntry(dir.parent_path() / fs::u8path(current)) == EntryKind::kNone);
    facts.halfRenamed = HalfRenamedAsideNames(dir);
    facts.halfSwap = FindHalfDoneSwap(dir / kGit);
    facts.ownScratch = OwnScratchEntries(dir);
    facts.comment = RecoveryComment(dir);
    LookForLinks(facts);
}

krostorage::git::RepoPtr OpenStore(FolderFacts& facts, StoreAccess access) {
    const fs::path git = facts.dir / kGit;
    if (!facts.gitFolder) {
        facts.store = StoreLook::kMissing;
        return {};
    }
    krostorage::git::RepoPtr repo;
    if (access == StoreAccess::kForWriting) {
        try {
            repo = krostorage::git::SQLite3OdbBackend::OpenRepository(krocore::filesupport::Dir(git));
        } catch (const krostorage::git::RefusedRepositoryError& e) {
            // An entry no opener may open (one would block, or read without end).
            facts.store = StoreLook::kDamaged;
            facts.unsafe.push_back(e.what());
            return {};
        } catch (const krostorage::git::StoreHeldError& e) {
            facts.store = StoreLook::kHeld;
            facts.storeProblems.push_back(e.what());
            return {};
        } catch (const krostorage::git::ReadOnlyStoreError& e) {
            facts.store = StoreLook::kReadOnly;
            facts.storeUnopenable = true;
            facts.storeProblems.push_back(e.what());
            return {};
        } catch (const std::exception& e) {
            facts.store = StoreLook::kDamaged;
            facts.storeUnopenable = true;
            facts.storeProblems.push_back(e.what());
            return {};
        }
        if (!repo || !repo->ptr) {
            facts.store = StoreLook::kMissing;
            return {};
        }
        facts.store = StoreLook::kOpened;
        return repo;
    }
    std::string error;
    switch (krostorage::git::OpenRepositoryReadOnly(krocore::filesupport::Dir(git), kLookBusyMilliseconds, repo,
                                                    error)) {
        case krostorage::git::ReadOnlyOpen::kOpened: facts.store = StoreLook::kOpened; return repo;
        case krostorage::git::ReadOnlyOpen::kNoFolder: facts.store = StoreLook::kMissing; return {};
        case krostorage::git::ReadOnlyOpen::kLocked: facts.store = StoreLook::kHeld; break;
        case krostorage::git::ReadOnlyOpen::kUnfinishedWrite: facts.store = StoreLook::kUnfinishedWrite; break;
        case krostorage::git::ReadOnlyOpen::kFailed: facts.store = StoreLook::kDamaged; break;
        case krostorage::git::ReadOnlyOpen::kRefused:
            // An entry no opener may open: the project is refused, not damaged.
            facts.store = StoreLook::kDamaged;
            facts.unsafe.push_back(error);
            return {};
    }
    facts.storeProblems.push_back(error);
    return {};
}

// The pages, before anything in a folder to recover changes: a store damaged
// anywhere is salvage's, not the tool's. On the store's own connection,
// which either opening has made as it must be (read-only ones make nothing
// beside the store; a writer's rolls a killed writer's journal back first).
void CheckPages(FolderFacts& facts, const krostorage::git::RepoPtr& repo) {
    krostorage::git::PageCheck check = krostorage::git::QuickCheckStore(repo);
    switch (check.verdict) {
        case krostorage::git::PageVerdict::kSound: return;
        case krostorage::git::PageVerdict::kDamaged: facts.store = StoreLook::kDamaged; break;
        case krostorage::git::PageVerdict::kHeld: facts.store = StoreLook::kHeld; break;
        case krostorage::git::PageVerdict::kUnfinishedWrite: facts.store = StoreLook::kUnfinishedWrite; break;
    }
    facts.storeProblems = std::move(check.problems);
}

// A commit this tool made for the folder's current recovery: a recovery
// message with the folder's own comment and one parent, which `parent` gets.
bool IsOwnRecoveryCommit(const krostorage::git::RepoPtr& repo, const git_oid& id, const std::string& comment,
                         git_oid& parent) {
    if (comment.empty()) return false;
    krostorage::git::Wrap<git_commit> commit;
    if (git_commit_lookup(&commit.ptr, repo->ptr, &id) != 0) return false;  // gone with a rolled-back write
    if (git_commit_parentcount(commit.ptr) != 1 || !IsRecoveryMessage(git_commit_message(commit.ptr), comment))
        return false;
    parent = *git_commit_parent_id(commit.ptr, 0);
    return true;
}

// The store holds no object of that id (a store that cannot be read counts
// as holding it: nothing is concluded from a failure).
bool HoldsNoObject(const krostorage::git::RepoPtr& repo, const git_oid& id) {
    krostorage::git::Wrap<git_odb> odb;
    if (git_repository_odb(&odb.ptr, repo->ptr) != 0) return false;
    return git_odb_exists(odb.ptr, &id) == 0;
}

// The tool's marks in the repository: its value files, the branch lock, what
// salvage kept aside, and the recovery commit on "production".
void ReadMarks(FolderFacts& facts, const krostorage::git::RepoPtr& repo) {
    const auto branch = krocore::utility::ImmutableString::CreateStatic(kProductionBranch);
    facts.productionRead = krostorage::git::ReadBranch(repo, branch, facts.production);
    if (!facts.productionRead) {
        facts.productionError = std::string(kProductionBranch) + " cannot be read: " + krostorage::git::LastErrorText();
        return;
    }
    const fs::path git = facts.dir / kGit;
    const auto onTop = [&](const git_oid& id) {
        git_oid parent;
        return IsOwnRecoveryCommit(repo, id, facts.comment, parent) && facts.production.exists &&
               git_oid_equal(&parent, &facts.production.id);
    };
    for (const fs::path& value : krostorage::git::LeftBranchValues(git, kProductionBranch)) {
        LeftValue left{value, false, {}};
        if (krostorage::git::ReadBranchValueFile(value, left.id)) left.ownOnTop = onTop(left.id);
        facts.values.push_back(left);
    }
    facts.lock = krostorage::git::BranchLockPath(git, kProductionBranch);
    facts.lockPresent = KindOfEntry(facts.lock) != EntryKind::kNone;
    if (facts.lockPresent && krostorage::git::ReadBranchValueFile(facts.lock, facts.lockId)) {
        git_oid parent;
        facts.lockOwnCommit = IsOwnRecoveryCommit(repo, facts.lockId, facts.comment, parent);
        facts.lockOnTop = facts.lockOwnCommit && facts.production.exists && git_oid_equal(&parent, &facts.production.id);
        facts.lockNamesNoObject = HoldsNoObject(repo, facts.lockId);
    }
    for (const fs::path& kept : KeptAsideLocks(git)) {
        git_oid id;
        if (krostorage::git::ReadBranchValueFile(kept, id) && HoldsNoObject(repo, id)) facts.keptLockLost = true;
    }
    if (facts.syncAside != EntryKind::kNone) {
        const krocore::Result<std::optional<RecoveryCommit>> found = FindRecoveryCommit(repo, facts.comment);
        if (!found) {
            facts.recovery = -1;
            facts.recoveryError = found.error().Text();
        } else if (*found) {
            facts.recovery = 1;
            facts.recoveryCommit = **found;
        }
    }
}

bool IsSetAside(const FolderFacts& facts) { return facts.syncAside != EntryKind::kNone; }

bool IsCutShort(const FolderFacts& facts) { return !facts.halfRenamed.empty() || facts.halfSwap.has_value(); }

}  // namespace

FolderRead ReadFolder(const fs::path& projectDir, StoreAccess access) {
    FolderRead read;
    FolderFacts& facts = read.facts;
    facts.dir = projectDir;
    ReadEntries(facts);
    // A rename or a swap cut short is told without the store (there may be none).
    if (access == StoreAccess::kEntriesOnly || IsCutShort(facts) || (!facts.liveSync && !IsSetAside(facts)) ||
        !facts.unsafe.empty())
        return read;
    read.repo = OpenStore(facts, access);
    if (facts.store != StoreLook::kOpened) return read;
    if (!IsSetAside(facts)) CheckPages(facts, read.repo);
    if (facts.store != StoreLook::kOpened) return read;
    ReadMarks(facts, read.repo);
    if (!IsSetAside(facts) && facts.productionRead) facts.session = ReadSession(read.repo);
    return read;
}

LockVerdict JudgeLock(const FolderFacts& facts) {
    if (!facts.lockPresent) return LockVerdict::kNone;
    if (facts.lockOwnCommit) return LockVerdict::kOurs;
    // A lock naming a commit the store does not hold, in a folder this tool
    // set aside and with no value file of its own left (its lock is that file
    // renamed), is its own move whose commit went with a damaged store: no
    // writer takes a lock for objects it has not written.
    if (facts.lockNamesNoObject && !facts.comment.empty() && facts.values.empty() && IsSetAside(facts))
        return LockVerdict::kOursLost;
    return LockVerdict::kNotOurs;
}

FolderState Classify(const FolderFacts& facts) {
    if (!facts.halfRenamed.empty()) return FolderState::kHalfRenamed;
    if (facts.halfSwap) return FolderState::kSalvageToFinish;
    if (!IsSetAside(facts)) {
        if (!facts.liveSync) return FolderState::kNotAProject;
        if (!facts.unsafe.empty()) return FolderState::kRefused;
        switch (facts.store) {
            case StoreLook::kNotLooked:
            case StoreLook::kMissing: return FolderState::kNotAProject;  // a sync database without a repository
            case StoreLook::kDamaged: return FolderState::kStoreDamaged;
            case StoreLook::kHeld: return FolderState::kStoreHeld;
            case StoreLook::kReadOnly: return FolderState::kStoreReadOnly;
            case StoreLook::kUnfinishedWrite: return FolderState::kStoreUnfinished;
            case StoreLook::kOpened: break;
        }
        if (!facts.productionRead) return FolderState::kNotDecoded;
        if (facts.session && !*facts.session) {
            switch (facts.session->error().kind) {
                case krocore::FailureKind::kRefused: return FolderState::kRefused;
                case krocore::FailureKind::kDecode: return FolderState::kNotDecoded;
                // HEAD's objects cannot be read: their pages or rows are damaged.
                default: return FolderState::kStoreDamaged;
            }
        }
        if (facts.recoveryInfo != EntryKind::kNone) return FolderState::kRecorded;
        if (facts.undoneMark) return FolderState::kUndone;
        return FolderState::kToBeRecovered;
    }
    if (!facts.unsafe.empty()) return FolderState::kStoreUnreadable;
    if (facts.store != StoreLook::kOpened || !facts.productionRead || facts.recovery < 0)
        return FolderState::kStoreUnreadable;
    const LockVerdict lock = JudgeLock(facts);
    const bool ownMarks =
        !facts.values.empty() || lock == LockVerdict::kOurs || lock == LockVerdict::kOursLost;
    if (facts.recovery == 1) {
        if (IsBetaFolderName(facts.folderName))
            return facts.betaNameFree ? FolderState::kBetaToRename : FolderState::kBetaNameTaken;
        return FolderState::kRecovered;
    }
    // Set aside, not recovered. The lock first: it is the later step.
    if (!FinishFrom(facts).empty()) return FolderState::kMoveToFinish;
    // The tool set this folder aside and its commit cannot be finished: it
    // was rolled back, "production" moved on, or someone holds the lock.
    if (ownMarks) return FolderState::kSetAsideToGiveBack;
    // Salvage keeps aside a lock whose commit did not survive; one naming no
    // commit of the store, beside this folder's recovery info, was this
    // tool's move, lost with the damaged store.
    if (!facts.comment.empty() && lock == LockVerdict::kNone && facts.keptLockLost)
        return FolderState::kSetAsideToGiveBack;
    // Anything else set aside without a recovery commit was not left by this
    // tool (or by an earlier version of it): it stays as it is.
    return FolderState::kStuck;
}

std::string Why(const FolderFacts& facts) {
    if (!facts.unsafe.empty()) return facts.unsafe.front();
    if (!facts.storeProblems.empty()) return facts.storeProblems.front();
    if (facts.session && !*facts.session) return facts.session->error().Text();
    if (!facts.productionError.empty()) return facts.productionError;
    if (!facts.recoveryError.empty()) return facts.recoveryError;
    return std::string();
}

fs::path FinishFrom(const FolderFacts& facts) {
    if (facts.recovery != 0) return {};
    const LockVerdict lock = JudgeLock(facts);
    if (lock == LockVerdict::kOurs && facts.lockOnTop) return facts.lock;
    if (lock == LockVerdict::kNotOurs) return {};
    for (const LeftValue& value : facts.values)
        if (value.ownOnTop) return value.path;
    return {};
}

git_oid NamedBy(const FolderFacts& facts, const fs::path& valueOrLock) {
    if (valueOrLock == facts.lock) return facts.lockId;
    for (const LeftValue& value : facts.values)
        if (value.path == valueOrLock) return value.id;
    return git_oid{};
}

std::vector<fs::path> OwnLeftovers(const FolderFacts& facts, FolderState state) {
    std::vector<fs::path> own = facts.ownScratch;
    const fs::path from = state == FolderState::kMoveToFinish ? FinishFrom(facts) : fs::path();
    for (const LeftValue& value : facts.values)
        if (value.path != from) own.push_back(value.path);
    const LockVerdict lock = JudgeLock(facts);
    if ((lock == LockVerdict::kOurs || lock == LockVerdict::kOursLost) && facts.lock != from) own.push_back(facts.lock);
    std::sort(own.begin(), own.end());
    return own;
}

const char* GoesOnWith(FolderState state) {
    switch (state) {
        case FolderState::kNotAProject:
        case FolderState::kRecovered:
        case FolderState::kBetaNameTaken: return "";
        case FolderState::kSalvageToFinish:
        case FolderState::kStoreDamaged:
        case FolderState::kStoreUnreadable: return "tandrels-hub salvage";
        case FolderState::kStuck: return "tandrels-hub undo";
        case FolderState::kNotDecoded:
        case FolderState::kRefused: return "tandrels-hub status";
        case FolderState::kToBeRecovered:
        case FolderState::kRecorded:
        case FolderState::kUndone:
        case FolderState::kHalfRenamed:
        case FolderState::kMoveToFinish:
        case FolderState::kSetAsideToGiveBack:
        case FolderState::kBetaToRename:
        case FolderState::kStoreHeld:
        case FolderState::kStoreReadOnly:
        case FolderState::kStoreUnfinished: return "the recovery tool";
    }
    return "";
}

}  // namespace projectfolder
