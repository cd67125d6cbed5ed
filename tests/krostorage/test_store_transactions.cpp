// Write safety: a commit's objects land in one SQLite transaction that is
// committed before the branch moves; a locked database is an error, never
// "not found"; a failed or unfinished transaction leaves nothing behind.
#include <cstring>

#include "StoreFixture.h"
#include "krostorage/TestSeams.h"

namespace storetest {
namespace {

using krostorage::git::CommitPtr;
using krostorage::git::GetHeadCommit;
using krostorage::git::RepoPtr;
using krostorage::git::SQLite3OdbBackend;
using krostorage::git::Wrap;

// A fixed, well-formed id that none of the objects written by these tests has, used to ask for
// something absent.
git_oid RandomLookingId() {
    git_oid id;
    git_oid_fromstr(&id, "0123456789abcdef0123456789abcdef01234567");
    return id;
}

TEST_F(StoreTest, LockedDatabaseIsAnErrorAndNothingIsWritten) {
    std::string headId;
    {
        RepoPtr repo = Create();
        CommitPtr commit = CommitEntries(repo, {{"properties", "{}"}});
        ASSERT_TRUE(commit);
        headId = testsupport::OidText(*git_commit_id(commit->ptr));
    }
    krostorage::testseams::SetBusyTimeout(100);
    // A fresh handle has not read the head commit yet. The handle that wrote it could answer from
    // libgit2's cache and never touch the locked database.
    RepoPtr repo = Open();
    Wrap<git_odb> odb;
    ASSERT_EQ(git_repository_odb(&odb.ptr, repo->ptr), 0);
    const git_oid missing = RandomLookingId();
    {
        // The baseline: with no lock held, an absent object gives GIT_ENOTFOUND. The read under
        // the lock must give a different error.
        Wrap<git_odb_object> object;
        EXPECT_EQ(git_odb_read(&object.ptr, odb.ptr, &missing), GIT_ENOTFOUND);
    }
    OtherConnection other(DatabasePath());
    const int64_t before = other.ObjectCount();
    // An exclusive transaction shuts out readers as well as writers here, so both the read and the
    // write below run into it.
    other.Execute("BEGIN EXCLUSIVE");

    git_oid head;
    git_oid_fromstr(&head, headId.c_str());
    Wrap<git_odb_object> object;
    const int readResult = git_odb_read(&object.ptr, odb.ptr, &head);
    EXPECT_LT(readResult, 0);
    EXPECT_NE(readResult, GIT_ENOTFOUND) << "a locked database must not pass for a missing object";
    // Has to be fetched before the next libgit2 call, which may replace the stored error.
    const git_error* error = git_error_last();
    ASSERT_TRUE(error);
    EXPECT_NE(std::strstr(error->message, "locked"), nullptr) << error->message;
    // The direct git_odb_read above adds no report; the single one counted below comes from this
    // call.
    EXPECT_FALSE(GetHeadCommit(repo));
    EXPECT_EQ(StorageReports().size(), 1u) << "the failed lookup is reported";

    git_oid blob;
    EXPECT_LT(git_blob_create_from_buffer(&blob, repo->ptr, "new", 3), 0) << "the write must fail visibly";
    other.Execute("COMMIT");
    // The lock is already released, so the refusal comes from the earlier failed write being
    // remembered. Committing now would store a set of objects with one missing.
    EXPECT_FALSE(SQLite3OdbBackend::CommitPendingObjects(repo)) << "the failed write spoils the transaction";
    EXPECT_EQ(other.ObjectCount(), before);
    EXPECT_FALSE(HasObject(repo, blob));
    // Once the lock is gone the same repository works again.
    EXPECT_TRUE(CommitEntries(repo, {{"properties", "{\"after\":1}"}}));
}

TEST_F(StoreTest, ACommitsObjectsBecomeVisibleTogether) {
    RepoPtr repo = Create();
    ASSERT_TRUE(CommitEntries(repo, {{"properties", "{}"}, {"timeline", "t0"}}));
    // A separate connection sees committed rows only, which makes its count the measure of what
    // has really landed.
    OtherConnection other(DatabasePath());
    const int64_t before = other.ObjectCount();

    // Both contents are new to the store. A text already stored would add no row and spoil the
    // count of four below.
    const git_oid treeId = WriteTreeWith(repo, {{"properties", "{\"n\":2}"}, {"timeline", "t1"}});
    ASSERT_FALSE(git_oid_iszero(&treeId));
    EXPECT_TRUE(HasObject(repo, treeId)) << "the writer sees its own pending objects";
    EXPECT_EQ(other.ObjectCount(), before) << "nothing is visible before the commit is written";

    CommitPtr commit = krostorage::git::WriteCommit(repo, LookupTree(repo, treeId), "two");
    ASSERT_TRUE(commit);
    EXPECT_EQ(other.ObjectCount(), before + 4) << "two blobs, a tree and a commit, all at once";
    EXPECT_NE(ResolvedId(repo, "refs/heads/production"), testsupport::OidText(*git_commit_id(commit->ptr)))
        << "WriteCommit leaves the branch alone";
}

TEST_F(StoreTest, UnfinishedCommitLeavesNothingWhenTheStoreCloses) {
    git_oid treeId;
    std::string production;
    int64_t before = 0;
    {
        RepoPtr repo = Create();
        ASSERT_TRUE(CommitEntries(repo, {{"properties", "{}"}}));
        production = ResolvedId(repo, "refs/heads/production");
        // The temporary connection closes at the end of the statement, so it holds no lock when
        // the tree is written.
        before = OtherConnection(DatabasePath()).ObjectCount();
        treeId = WriteTreeWith(repo, {{"properties", "{\"lost\":true}"}});
        // Shows that the objects really were written to the open transaction; otherwise their
        // absence after reopening would prove nothing.
        ASSERT_FALSE(git_oid_iszero(&treeId));
    }  // closed with the transaction still open
    RepoPtr repo = Open();
    EXPECT_FALSE(HasObject(repo, treeId));
    EXPECT_EQ(OtherConnection(DatabasePath()).ObjectCount(), before);
    EXPECT_EQ(ResolvedId(repo, "refs/heads/production"), production);
}

TEST_F(StoreTest, RefusedCommitRollsBackAndKeepsTheBranch) {
    krostorage::testseams::SetBusyTimeout(100);
    RepoPtr repo = Create();
    ASSERT_TRUE(CommitEntries(repo, {{"properties", "{}"}}));
    const std::string production = ResolvedId(repo, "refs/heads/production");
    OtherConnection reader(DatabasePath());
    const int64_t before = reader.ObjectCount();
    // A reader in the middle of a transaction keeps the writer from committing.
    reader.Execute("BEGIN");
    // BEGIN alone takes no lock in SQLite. This read takes the shared lock, and the open
    // transaction keeps it until COMMIT.
    reader.ObjectCount();

    // Writing still works beside the reader, since SQLite needs the reader gone only when the
    // transaction commits. The refusal therefore comes in WriteCommit.
    const git_oid treeId = WriteTreeWith(repo, {{"properties", "{\"refused\":true}"}});
    ASSERT_FALSE(git_oid_iszero(&treeId));
    mReports.clear();
    EXPECT_FALSE(krostorage::git::WriteCommit(repo, LookupTree(repo, treeId), "refused"));
    ASSERT_EQ(StorageReports().size(), 1u);
    EXPECT_NE(TextField(*StorageReports()[0], "message").find("locked"), std::string::npos);
    reader.Execute("COMMIT");

    EXPECT_EQ(reader.ObjectCount(), before);
    EXPECT_FALSE(HasObject(repo, treeId));
    EXPECT_EQ(ResolvedId(repo, "refs/heads/production"), production);
    CommitPtr again = CommitEntries(repo, {{"properties", "{\"retry\":true}"}});
    ASSERT_TRUE(again) << "a later commit starts a fresh transaction";
    // One blob, one tree and one commit. The refused blob and tree would make it more if they had
    // been carried into this transaction.
    EXPECT_EQ(reader.ObjectCount(), before + 3);
}

}  // namespace
}  // namespace storetest
