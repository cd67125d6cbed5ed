// Moving a branch: created when absent, moved with a compare-and-swap through
// libgit2's ref store, and never forced past a lock file someone left behind.
#include "StoreFixture.h"

namespace fs = std::filesystem;

namespace storetest {
namespace {

using krostorage::git::SetBranchToCommit;
using krostorage::git::WriteCommit;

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
    EXPECT_EQ(ResolvedId(repo, "HEAD"), Hex(*git_commit_id(first->ptr)));

    CommitPtr second = UnbranchedCommit(repo, "{\"n\":2}");
    ASSERT_TRUE(second);
    EXPECT_EQ(git_commit_parentcount(second->ptr), 1u);
    ASSERT_TRUE(SetBranchToCommit(repo, Name("production"), second));
    EXPECT_EQ(ResolvedId(repo, "refs/heads/production"), Hex(*git_commit_id(second->ptr)));
    // The ref is an ordinary file git can read, and no lock is left over.
    EXPECT_EQ(testsupport::ReadFileBytes(GitFolder() / "refs/heads/production"), Hex(*git_commit_id(second->ptr)) + "\n");
    EXPECT_FALSE(fs::exists(GitFolder() / "refs/heads/production.lock"));
    EXPECT_TRUE(StorageReports().empty());
}

TEST_F(StoreTest, StaleLockIsReportedAndLeftAlone) {
    RepoPtr repo = Create();
    CommitPtr first = CommitEntries(repo, {{"properties", "{}"}});
    ASSERT_TRUE(first);
    const std::string before = ResolvedId(repo, "refs/heads/production");
    const fs::path lock = GitFolder() / "refs/heads/production.lock";
    testsupport::WriteFileBytes(lock, "left by a crashed writer\n");

    CommitPtr second = UnbranchedCommit(repo, "{\"n\":2}");
    ASSERT_TRUE(second);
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

TEST_F(StoreTest, BranchThatIsASymbolicRefIsNotOverwritten) {
    RepoPtr repo = Create();
    CommitPtr first = CommitEntries(repo, {{"properties", "{}"}});
    ASSERT_TRUE(first);
    krostorage::git::Wrap<git_reference> other, link;
    ASSERT_EQ(git_reference_create(&other.ptr, repo->ptr, "refs/heads/other", git_commit_id(first->ptr), 0, nullptr), 0);
    ASSERT_EQ(git_reference_symbolic_create(&link.ptr, repo->ptr, "refs/heads/linked", "refs/heads/other", 0, nullptr),
              0);
    CommitPtr second = UnbranchedCommit(repo, "{\"n\":2}");
    EXPECT_FALSE(SetBranchToCommit(repo, Name("linked"), second));
    EXPECT_EQ(ResolvedId(repo, "refs/heads/other"), Hex(*git_commit_id(first->ptr)));
    EXPECT_EQ(StorageReports().size(), 1u);
}

}  // namespace
}  // namespace storetest
