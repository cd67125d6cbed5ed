// Moving a branch: created when absent, moved with a compare-and-swap through
// libgit2's ref store or in two steps (value first, renames after), and never
// forced past a lock file someone left behind.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "StoreFixture.h"

namespace fs = std::filesystem;

namespace storetest {
namespace {

using krostorage::git::CommitPtr;
using krostorage::git::RepoPtr;
using krostorage::git::SetBranchToCommit;
using krostorage::git::WriteCommit;

// Every file below `dir`, relative, in order.
std::vector<std::string> FilesOf(const fs::path& dir) {
    // Only files are listed, so an empty folder that a move leaves behind does not show up in a
    // comparison.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), dir).string());
    // A directory iterator promises no order. Sorting is what lets two listings taken at different
    // times be compared with ==.
    std::sort(files.begin(), files.end());
    return files;
}

// Puts `properties` into a copy of the head tree and commits it without touching the branch,
// because WriteCommit does not move it. Two calls in a row therefore start from the same head and
// give sibling commits, which the tests use as rival targets for one branch.
CommitPtr UnbranchedCommit(const RepoPtr& repo, const std::string& properties) {
    const git_oid treeId = WriteTreeWith(repo, {{"properties", properties}});
    return WriteCommit(repo, LookupTree(repo, treeId), "unbranched");
}

TEST_F(StoreTest, BranchIsCreatedThenMoved) {
    RepoPtr repo = Create();
    CommitPtr first = UnbranchedCommit(repo, "{\"n\":1}");
    ASSERT_TRUE(first);
    EXPECT_EQ(ResolvedId(repo, "refs/heads/production"), "") << "a new store's branch is unborn";
    ASSERT_TRUE(SetBranchToCommit(repo, Name("production"), first));
    // HEAD resolves to the commit only because it points at the branch that was just created;
    // nothing here writes HEAD itself.
    EXPECT_EQ(ResolvedId(repo, "HEAD"), testsupport::OidText(*git_commit_id(first->ptr)));

    CommitPtr second = UnbranchedCommit(repo, "{\"n\":2}");
    ASSERT_TRUE(second);
    // The branch now holds `first`, so this commit takes it as its one parent.
    EXPECT_EQ(git_commit_parentcount(second->ptr), 1u);
    ASSERT_TRUE(SetBranchToCommit(repo, Name("production"), second));
    EXPECT_EQ(ResolvedId(repo, "refs/heads/production"), testsupport::OidText(*git_commit_id(second->ptr)));
    // The ref is an ordinary file git can read, and no lock is left over.
    EXPECT_EQ(testsupport::ReadFileBytes(GitFolder() / "refs/heads/production"), testsupport::OidText(*git_commit_id(second->ptr)) + "\n");
    EXPECT_FALSE(fs::exists(GitFolder() / "refs/heads/production.lock"));
    EXPECT_TRUE(StorageReports().empty());
}

TEST_F(StoreTest, StaleLockIsReportedAndLeftAlone) {
    RepoPtr repo = Create();
    CommitPtr first = CommitEntries(repo, {{"properties", "{}"}});
    ASSERT_TRUE(first);
    const std::string before = ResolvedId(repo, "refs/heads/production");
    // libgit2 locks a loose ref by creating its path plus ".lock" and refuses when that file
    // already exists. A file written here by hand thus looks exactly like a lock another writer
    // holds.
    const fs::path lock = GitFolder() / "refs/heads/production.lock";
    testsupport::WriteFileBytes(lock, "left by a crashed writer\n");

    CommitPtr second = UnbranchedCommit(repo, "{\"n\":2}");
    ASSERT_TRUE(second);
    // Drops whatever the setup reported, so that the count of one below belongs to the refused
    // move alone.
    mReports.clear();
    EXPECT_FALSE(SetBranchToCommit(repo, Name("production"), second));
    ASSERT_TRUE(fs::exists(lock));
    EXPECT_EQ(testsupport::ReadFileBytes(lock), "left by a crashed writer\n");
    EXPECT_EQ(ResolvedId(repo, "refs/heads/production"), before);
    const auto reports = StorageReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->level, 4);
    EXPECT_STREQ(reports[0]->message, "Git operation error");
    EXPECT_EQ(IntField(*reports[0], "result"), GIT_ELOCKED);
    EXPECT_EQ(IntField(*reports[0], "arg1"), 0);
    EXPECT_NE(IntField(*reports[0], "error"), 0);
    EXPECT_NE(TextField(*reports[0], "message").find("lock"), std::string::npos);
}

// The chain is linked, then other, then `first`. A move that followed the link would change
// `other`, and one that replaced the link would turn it into a direct ref.
TEST_F(StoreTest, BranchThatIsASymbolicRefIsNotOverwritten) {
    RepoPtr repo = Create();
    CommitPtr first = CommitEntries(repo, {{"properties", "{}"}});
    ASSERT_TRUE(first);
    krostorage::git::Wrap<git_reference> other, link;
    // The 0 is libgit2's force flag: creation fails if the ref exists, so a leftover ref would
    // stop the test here.
    ASSERT_EQ(git_reference_create(&other.ptr, repo->ptr, "refs/heads/other", git_commit_id(first->ptr), 0, nullptr), 0);
    ASSERT_EQ(git_reference_symbolic_create(&link.ptr, repo->ptr, "refs/heads/linked", "refs/heads/other", 0, nullptr),
              0);
    CommitPtr second = UnbranchedCommit(repo, "{\"n\":2}");
    EXPECT_FALSE(SetBranchToCommit(repo, Name("linked"), second));
    // Still `first`, so the refused move did not write through the link to its target either.
    EXPECT_EQ(ResolvedId(repo, "refs/heads/other"), testsupport::OidText(*git_commit_id(first->ptr)));
    EXPECT_EQ(StorageReports().size(), 1u);
}

// The two-step move: whatever happens between Prepare and Commit, the branch
// ends where it was or where the move put it, and no file of the move stays.
TEST_F(StoreTest, PendingMoveLandsOnlyFromTheExpectedValueAndLeavesNothingBehind) {
    using krostorage::git::BranchValue;
    using krostorage::git::PendingBranchMove;
    // `act` runs while the move is prepared but not committed. `moves` is the result Commit must
    // give, and `lockStays` tells whether a lock file must still exist once the move object is
    // gone.
    struct Case {
        const char* between;  // what happens between Prepare and Commit
        std::function<void(const RepoPtr&, const CommitPtr& other)> act;
        bool moves;
        bool lockStays;
    };
    const fs::path lock = GitFolder() / "refs/heads/production.lock";
    // The second case needs SetBranchToCommit to succeed while a move is pending, so a prepared
    // move must not hold the branch's lock yet. In the third the lock belongs to someone else, so
    // the move must neither take it over nor delete it.
    const Case cases[] = {
        {"nothing", [](const RepoPtr&, const CommitPtr&) {}, true, false},
        {"someone moves the branch",
         [](const RepoPtr& repo, const CommitPtr& other) { ASSERT_TRUE(SetBranchToCommit(repo, Name("production"), other)); },
         false, false},
        {"someone takes the lock",
         [&lock](const RepoPtr&, const CommitPtr&) { testsupport::WriteFileBytes(lock, "theirs\n"); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        // Each case gets a new store, so a branch moved or a lock left by the case before cannot
        // influence it.
        fs::remove_all(GitFolder());
        RepoPtr repo = Create();
        ASSERT_TRUE(CommitEntries(repo, {{"properties", "{}"}}));
        // `start` is the value the move expects to find. Commit may only succeed while the branch
        // still has it, which the second case breaks by moving the branch to `other`.
        BranchValue start;
        ASSERT_TRUE(krostorage::git::ReadBranch(repo, Name("production"), start));
        CommitPtr ours = UnbranchedCommit(repo, "{\"n\":\"ours\"}");
        CommitPtr other = UnbranchedCommit(repo, "{\"n\":\"other\"}");
        // Taken after both commits are written and before Prepare, so any difference at the end
        // comes from the move. The branch's own ref file already exists and is in the list, so a
        // successful move adds no name.
        const std::vector<std::string> filesBefore = FilesOf(GitFolder());
        {
            // The inner scope destroys the move before the checks, so they also cover what its
            // destructor cleans up.
            PendingBranchMove move;
            ASSERT_TRUE(move.Prepare(repo, Name("production"), ours, start));
            c.act(repo, other);
            EXPECT_EQ(move.Commit(), c.moves);
        }
        const std::string now = ResolvedId(repo, "refs/heads/production");
        if (c.moves) {
            EXPECT_EQ(now, testsupport::OidText(*git_commit_id(ours->ptr)));
        } else {
            // Where the branch is now differs by case: at `other` after the rival move, at the
            // starting commit when the lock was taken. Neither may be `ours`.
            EXPECT_NE(now, testsupport::OidText(*git_commit_id(ours->ptr)));
        }
        EXPECT_EQ(fs::exists(lock), c.lockStays);
        if (c.lockStays) {
            EXPECT_EQ(testsupport::ReadFileBytes(lock), "theirs\n");
        }
        // The foreign lock was not in `filesBefore` and has to go before the lists are compared.
        // For the other cases this does nothing, as fs::remove accepts a missing file.
        fs::remove(lock);
        EXPECT_EQ(FilesOf(GitFolder()), filesBefore);
    }
}

TEST_F(StoreTest, PendingMoveDroppedBeforeCommitLeavesTheBranchAndNoFile) {
    RepoPtr repo = Create();
    ASSERT_TRUE(CommitEntries(repo, {{"properties", "{}"}}));
    krostorage::git::BranchValue start;
    ASSERT_TRUE(krostorage::git::ReadBranch(repo, Name("production"), start));
    const std::string before = ResolvedId(repo, "refs/heads/production");
    CommitPtr ours = UnbranchedCommit(repo, "{\"n\":2}");
    const std::vector<std::string> filesBefore = FilesOf(GitFolder());
    {
        // Goes out of scope without Commit, so the destructor alone has to remove what Prepare
        // wrote.
        krostorage::git::PendingBranchMove move;
        ASSERT_TRUE(move.Prepare(repo, Name("production"), ours, start));
    }
    EXPECT_EQ(ResolvedId(repo, "refs/heads/production"), before);
    EXPECT_EQ(FilesOf(GitFolder()), filesBefore);
    // A stale lock refuses the move at once, before the caller does anything.
    testsupport::WriteFileBytes(GitFolder() / "refs/heads/production.lock", "stale\n");
    // The branch still has the value in `start`, so the lock file is the only thing that can make
    // Prepare fail.
    krostorage::git::PendingBranchMove refused;
    EXPECT_FALSE(refused.Prepare(repo, Name("production"), ours, start));
}

}  // namespace
}  // namespace storetest
