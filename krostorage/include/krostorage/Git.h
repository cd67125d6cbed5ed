// The git storage layer: repositories whose objects live in one SQLite file
// ("git/odb.sqlite3"), with head, tree, blob, tree-building, commit and branch
// operations. Objects of one commit go into SQLite in one write transaction,
// which is committed before any branch moves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "krocore/filesupport/Dir.h"
#include "krocore/utility/ImmutableString.h"
#include "krocore/utility/MemoryRecycler.h"
#include "krostorage/GitWrap.h"

namespace krostorage {
namespace git {

// The name of the object database inside a repository folder.
extern const char* const kObjectDatabaseName;  // "odb.sqlite3"

// The largest reference-like file (HEAD, a branch, packed-refs, "shallow")
// a repository is opened with: one of a project holds a few ids, and a
// larger one is damage (or a sparse file that would be read whole).
constexpr uint64_t kReferenceFileLimit = 8u << 20;

// Hands SQLite's own error log to the structured report (category "sqlite").
// Must come before SQLite's first use (before Startup); false when SQLite was
// already started.
bool ReportSQLiteErrors();
void Startup();   // once, before any other call of this layer or of libgit2
void Shutdown();  // once, after the last

// What OpenRepository throws for a database it may not write (a read-only
// file or mount): nothing is wrong with the store itself.
struct ReadOnlyStoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// ... for a repository holding an entry no opener may open (a FIFO or a
// device where libgit2 or SQLite would open a file, a reference far too large).
struct RefusedRepositoryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// ... and for a database another process's lock kept it out of for the whole wait.
struct StoreHeldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The repository in `gitFolder` as libgit2 opens it (refs, HEAD), without its
// objects: enough to read and move branches. Refused as OpenRepository
// refuses a folder. Empty, with `error`, when there is none or it is refused.
RepoPtr OpenRefsOnly(const std::filesystem::path& gitFolder, std::string& error);

class SQLite3OdbBackend {
public:
    // Opens the repository in `gitFolder`; its database waits up to 5 s for
    // another process's lock before an operation gives up. A folder that does
    // not exist gives an empty handle and no exception. A folder without a repository, a missing or
    // read-only database, or one that SQLite cannot open, throws a
    // std::runtime_error with a clear message.
    static RepoPtr OpenRepository(const krocore::filesupport::Dir& gitFolder);
    // Makes a new bare repository with an empty database in `gitFolder` (which
    // must not hold one yet), HEAD pointing at refs/heads/`headBranch`.
    static RepoPtr CreateRepository(const krocore::filesupport::Dir& gitFolder, const char* headBranch);
    // Commits the open write transaction, if any; false (and rolled back) when
    // SQLite refuses. Called by WriteCommit and SetBranchToCommit.
    static bool CommitPendingObjects(const RepoPtr& repo);
};

struct TreeBuilderNode {
    TreeBuilderPtr builder;  // starts with the entries of the tree it was made from
};
using TreeBuilderNodePtr = boost::shared_ptr<TreeBuilderNode>;

CommitPtr GetHeadCommit(const RepoPtr& repo);        // empty when HEAD does not lead to a commit
TreePtr GetTreeAtCommit(const CommitPtr& commit);    // empty for an empty handle
BlobPtr GetBlob(const RepoPtr& repo, const TreePtr& tree, const krocore::utility::ImmutableString& name);

// A node whose builder starts with the entries of `tree` (none for an empty
// handle); empty on failure.
TreeBuilderNodePtr ConstructRootTreeBuilderNode(const RepoPtr& repo, const TreePtr& tree);
// Writes the bytes as a blob and enters it under `name`, replacing an entry of that name.
bool TreeBuilderInsertPayload(const RepoPtr& repo, const TreeBuilderPtr& builder,
                              const krocore::utility::ImmutableString& name,
                              const boost::shared_ptr<const krocore::utility::RecycledMemory>& payload);
// The id of the tree written; all zero on failure.
git_oid FinalizeTreeBuilderNode(const RepoPtr& repo, const TreeBuilderNodePtr& node);
// A new commit of `tree` with `message`, whose parent is HEAD's commit (none
// when HEAD leads to none). Its objects are committed to the database before it
// returns; no branch moves. Empty on failure.
CommitPtr WriteCommit(const RepoPtr& repo, const TreePtr& tree, const char* message);
// The same with the parent given (none for an empty handle).
CommitPtr WriteCommit(const RepoPtr& repo, const TreePtr& tree, const char* message, const CommitPtr& parent);

// What refs/heads/<branch> holds: `exists` false when there is no such branch.
struct BranchValue {
    bool exists = false;
    git_oid id{};
    bool operator==(const BranchValue& other) const {
        return exists == other.exists && (!exists || git_oid_equal(&id, &other.id));
    }
    bool operator!=(const BranchValue& other) const { return !(*this == other); }
};
// False, with a report, when the branch cannot be read (or is a symbolic reference).
bool ReadBranch(const RepoPtr& repo, const krocore::utility::ImmutableString& branch, BranchValue& value);

// The file of refs/heads/<branch> in the repository folder `gitFolder`, and the
// lock beside it that git and libgit2 make to move it ("<branch>.lock").
std::filesystem::path BranchPath(const std::filesystem::path& gitFolder, const char* branch);
std::filesystem::path BranchLockPath(const std::filesystem::path& gitFolder, const char* branch);
// The new value a two-step move (PendingBranchMove) writes before it takes
// the lock: "<branch>.move-<pid>" in the repository folder, not under refs/,
// where git would take it for a branch of its own.
std::filesystem::path BranchValuePath(const std::filesystem::path& gitFolder, const char* branch, unsigned long pid);
// The values of `branch` that moves of any process left in `gitFolder`
// (entries of any kind with such a name), sorted.
std::vector<std::filesystem::path> LeftBranchValues(const std::filesystem::path& gitFolder, const char* branch);
// The commit id that a value file or a branch's lock holds: 40 hex digits
// and a line end. False (`id` unchanged) for anything else, a link or a
// folder included.
bool ReadBranchValueFile(const std::filesystem::path& file, git_oid& id);
// The repository folder of an open repository, as libgit2 names it (UTF-8).
std::filesystem::path RepositoryFolder(const RepoPtr& repo);

// True when someone holds the branch's lock ("<branch>.lock" beside it), so
// that it cannot be moved now.
bool BranchIsLocked(const RepoPtr& repo, const krocore::utility::ImmutableString& branch);

// Points refs/heads/`branch` at `commit` with a compare-and-swap on its old
// value, through PendingBranchMove (so a kill never leaves an empty lock). A
// lock held by someone else (a stale "<branch>.lock" included) is reported
// and left alone; false then, with the cause in `failure` when given.
bool SetBranchToCommit(const RepoPtr& repo, const krocore::utility::ImmutableString& branch,
                       const CommitPtr& commit, std::string* failure = nullptr);
// The same, moving the branch only when it still holds `expected` (created
// only when it is expected to be absent and still is); false when it moved.
bool SetBranchToCommit(const RepoPtr& repo, const krocore::utility::ImmutableString& branch,
                       const CommitPtr& commit, const BranchValue& expected, std::string* failure = nullptr);

// A branch move in two steps, for a caller that has work of its own to do
// between deciding and moving, and needs the move itself to be short. Prepare
// checks that the branch still holds `expected` and is not locked, and writes
// and syncs the new value into a file of its own in the repository folder
// (BranchValuePath); one sync of that folder then makes both the value's
// entry and the removal of the store's journal durable, so the branch can
// never name objects that a power cut takes back.
// Commit renames that file into place as the branch's lock, as git takes one
// (never replacing a lock someone holds), checks again under the lock, and
// renames the lock onto the branch: two renames, no write and one sync of the
// branch's folder. A move dropped before Commit, or after a Commit that
// failed, removes what it made and leaves the branch as it was; until then
// the value (or the lock with it) stays, so that a caller can first undo
// work of its own that counted on the move, and a process killed meanwhile
// leaves a mark that tells so.
// Reflogs are not written (the stores keep none).
class PendingBranchMove {
public:
    PendingBranchMove() = default;
    ~PendingBranchMove();
    PendingBranchMove(const PendingBranchMove&) = delete;
    PendingBranchMove& operator=(const PendingBranchMove&) = delete;

    // False, with a report, when the branch is locked or moved, or the new
    // value cannot be written; nothing is left behind then.
    bool Prepare(const RepoPtr& repo, const krocore::utility::ImmutableString& branch, const CommitPtr& commit,
                 const BranchValue& expected);
    // The same for a commit whose objects are durable already (the caller
    // made and synced the store that holds them); `repo` needs only its refs.
    bool Prepare(const RepoPtr& repo, const krocore::utility::ImmutableString& branch, const git_oid& target,
                 const BranchValue& expected);
    // Takes over the move an earlier process left half-done: `left` is its
    // value file (LeftBranchValues) or the branch's lock with that value in
    // it, and the branch must still hold `expected`. Commit then finishes the
    // move; a move dropped instead removes `left`. False, with a report and
    // nothing changed, when `left` holds no commit id or the branch moved.
    bool Resume(const RepoPtr& repo, const krocore::utility::ImmutableString& branch,
                const std::filesystem::path& left, const BranchValue& expected);
    // False, with a report, when someone took the lock or moved the branch
    // since Prepare, or a rename fails; the branch is then as it was.
    bool Commit();
    // Removes the value file or lock this move still holds (the destructor does too).
    void Abandon() noexcept;
    // Leaves them where they are instead, for a later run to find.
    void Keep() noexcept { mPrepared = mLocked = false; }
    // Why the last call failed, with the file it concerned.
    const std::string& Failure() const { return mFailure; }

private:
    bool Fail(int code, const std::string& text);
    bool StillHolds(const RepoPtr& repo, const krocore::utility::ImmutableString& branch, const BranchValue& expected);

    RepoPtr mRepo;
    krocore::utility::ImmutableString mBranch;
    BranchValue mExpected;
    std::string mValuePath;  // the new value, beside the repository's files
    std::string mLockPath;
    std::string mRefPath;
    std::string mFailure;
    bool mPrepared = false;
    bool mLocked = false;
};

// --- For support tools: looking at a store without changing it ---

enum class ReadOnlyOpen {
    kOpened,
    kNoFolder,        // `gitFolder` does not exist
    kLocked,          // another process's lock kept readers out for the whole wait
    kUnfinishedWrite, // a killed writer left a journal that only a writer may roll back
    kFailed,          // no repository, no database, or one SQLite cannot read
    kRefused,         // an entry libgit2 or SQLite would open is no regular file, or a reference is far too large
};

// Opens the repository in `gitFolder` for reading only. The database is opened
// with SQLITE_OPEN_READONLY, so nothing is ever created (no journal either) and
// no write lock is taken, and one read transaction is held for the handle's
// life, so every read sees the store as it was at one moment. Another
// process's lock is waited for at most `busyMilliseconds`. `repo` is set only
// for kOpened; `error` tells why otherwise.
ReadOnlyOpen OpenRepositoryReadOnly(const krocore::filesupport::Dir& gitFolder, int busyMilliseconds, RepoPtr& repo,
                                    std::string& error);

// For a store that a killed writer left with a rollback journal (kUnfinishedWrite):
// copies the repository folder `gitFolder`, database and journal included, into
// the new folder `into` (it must not exist yet; the copy is its owner's alone,
// folders 0700 and files 0600) and lets SQLite roll the copy
// back, so that the copy shows the store as its next writer will find it. The
// store itself is only read. False, with `error`, when the copy cannot be made
// or rolled back; whatever was copied stays in `into` for the caller to remove.
bool RollBackCopy(const krocore::filesupport::Dir& gitFolder, const std::filesystem::path& into, std::string& error);

// What a row-by-row check of a store's object table found.
struct ObjectTableCheck {
    bool locked = false;     // another process's lock kept the check out
    bool complete = false;   // every row was read
    uint64_t rows = 0;
    std::vector<std::string> problems;  // one line each; empty when clean
};

enum class CheckExtent {
    kEveryProblem,  // every row read, every problem listed
    kFirstProblem,  // stops at the first problem: enough to tell a store is not sound
};

// Reads the object database of `gitFolder` only, as OpenRepositoryReadOnly
// does: SQLite's integrity check, then for every row a 20-byte id, a known
// type, a size column equal to the body's length, and an id equal to the
// object id of that type and body.
ObjectTableCheck CheckObjectTable(const krocore::filesupport::Dir& gitFolder, int busyMilliseconds,
                                  CheckExtent extent = CheckExtent::kEveryProblem);


// SQLite's quick check of a store ("PRAGMA quick_check") on the connection
// of the repository OpenRepository or OpenRepositoryReadOnly opened, waiting
// as long as that connection waits for another process's lock (a writer's
// connection rolls a killed writer's journal back first, as any read of it
// does). Every page of the file is read; nothing is changed.
enum class PageVerdict {
    kSound,
    kDamaged,          // a page or an index is damaged, or SQLite cannot read the file at all
    kHeld,             // another program held the store for the whole wait
    kUnfinishedWrite,  // a killed writer's journal waits for the next writer
};
struct PageCheck {
    PageVerdict verdict = PageVerdict::kSound;
    std::vector<std::string> problems;  // SQLite's words, one line each
};
PageCheck QuickCheckStore(const RepoPtr& repo);

}  // namespace git
}  // namespace krostorage
