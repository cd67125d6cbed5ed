// Reading and committing session properties against real stores, with the
// reports each failure makes.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "dto/ProductionPropertiesJSON.h"
#include "krostorage/Git.h"
#include "krostorage/GitWrap.h"
#include "krostorage/TestSeams.h"
#include "lifted.h"
#include "support/TestPlatform.h"
#include "support/HubFixture.h"
#include "support/LockHolder.h"
#include "support/OidText.h"
#include "support/ReportCapture.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using boost::posix_time::ptime;
using krocore::UTF8String;
using krocore::filesupport::Dir;
using krocore::utility::ImmutableString;
using krostorage::git::RepoPtr;
using krostorage::git::SQLite3OdbBackend;
using krostorage::git::Wrap;
using Oxalin::dto::ProductionProperties;
using namespace testsupport;

namespace {

// Git's output; fails the test when git fails.
std::string Git(const fs::path& gitDir, const std::vector<std::string>& args) {
    // A failed command is recorded without stopping the test, because ASSERT cannot be used in a
    // function that returns a value. The caller then goes on with whatever was printed.
    const ProcessResult result = RunGit(gitDir, args);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result.out;
}

// Writes a raw object straight into the store and commits it.
git_oid WriteRawObject(const RepoPtr& repo, const std::string& body, git_object_t type) {
    Wrap<git_odb> odb;
    git_oid id;
    EXPECT_EQ(git_repository_odb(&odb.ptr, repo->ptr), 0);
    EXPECT_EQ(git_odb_write(&id, odb.ptr, body.data(), body.size(), type), 0);
    EXPECT_TRUE(SQLite3OdbBackend::CommitPendingObjects(repo));
    return id;
}

// Each test gets its own temporary folder. Repositories are locals of the test bodies, so they are
// closed before the folder goes away and before the suite shuts the library down.
class SessionStore : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so it must be declared after it. Tests may point it at another folder,
    // and Open then follows.
    fs::path project = dir.Path() / "P.kv2";

    // Runs once before the first test of the suite, with Shutdown as its counterpart after the
    // last one, not around each test.
    static void SetUpTestSuite() { krostorage::git::Startup(); }
    static void TearDownTestSuite() { krostorage::git::Shutdown(); }
    // A test may shorten the busy timeout; the next one starts with the usual one.
    void TearDown() override { krostorage::testseams::SetBusyTimeout(5000); }

    RepoPtr Open() { return SQLite3OdbBackend::OpenRepository(Dir(project / "git")); }

    // A record and time that a failed read must leave as they are.
    ProductionProperties Sentinel() {
        ProductionProperties p;
        p.name = ImmutableString::CreateStatic("untouched");
        return p;
    }
    // Checks that a failed read is all or nothing. When the properties text is not JSON the commit
    // and its time are still readable, so a reader that stored the time before decoding would be
    // caught by the comparison with the sentinel.
    void ExpectReadFails(const RepoPtr& repo) {
        const ptime sentinelTime = boost::posix_time::time_from_string("2001-02-03 04:05:06");
        ptime lastModified = sentinelTime;
        ProductionProperties properties = Sentinel();
        EXPECT_FALSE(tandrels::ReadSessionProperties(repo, lastModified, properties));
        EXPECT_EQ(lastModified, sentinelTime);
        EXPECT_EQ(std::string(properties.name.Data()), "untouched");
    }
};

}  // namespace

TEST_F(SessionStore, ReadGivesRecordAndCommitTimeAndAWriteChangesOnlyNameAndDescription) {
    if (!testsupport::CanRunUnixTools()) GTEST_SKIP() << "runs git or sqlite3, which a Windows program cannot wait for under Wine";
    // The numbers are chosen so that a detour through a numeric type would show: 1.0 could become
    // 1, -0 could lose its sign, 1E+2 could become 100, and 12345678901234567890 is beyond both a
    // signed 64-bit integer and what a double holds exactly.
    const std::string document =
        "{\"name\":\"Spot A\",\"description\":\"old\",\"tags\":[\"x\",\"y\"],\"commitId\":\"c1\","
        "\"ratio\":1.0,\"big\":12345678901234567890,\"neg\":-0,\"exp\":1E+2,\"nested\":{\"a\":[true,null,\"\\u0000\"]}}";
    WriteFileBytes(dir.Path() / "props.json", document);
    MakeProject(project, {"--properties-file", (dir.Path() / "props.json").string(), "--time", "1507100400", "--history", "5"});
    // Taken before the write, as the new commit is later compared with this head.
    const StoreState before = ShowStore(project);
    {
        // Lives in a block of its own so that the repository is closed again before ShowStore and
        // the export look at the store.
        RepoPtr repo = Open();
        ptime lastModified;
        ProductionProperties properties;
        ASSERT_TRUE(tandrels::ReadSessionProperties(repo, lastModified, properties));
        // 1507100400 seconds are 17443 days and 25200 seconds, which is 07:00 on 4 October 2017 in
        // UTC; a conversion to local time would fail in other zones.
        EXPECT_EQ(lastModified, boost::posix_time::time_from_string("2017-10-04 07:00:00"));
        EXPECT_EQ(std::string(properties.name.Data()), "Spot A");
        ASSERT_EQ(properties.tags.size(), 2u);

        // Changes two fields of the record just read. Tags, commit id and the unknown members
        // travel along in it, which is how they reach the new commit.
        properties.name = ImmutableString::CreateStatic("Spot A (Recovered)");
        properties.description = ImmutableString::CreateStatic("old (comment)");
        ASSERT_TRUE(tandrels::WriteSessionProperties(repo, properties, "Tandrels Recovery (comment)"));
    }
    const StoreState after = ShowStore(project);
    // The new commit has to sit directly on the old head with no second parent, so that the
    // earlier state remains one step back.
    EXPECT_EQ(after.parent, before.head);
    EXPECT_EQ(after.parents, 1);
    EXPECT_EQ(after.message, "Tandrels Recovery (comment)");
    // Exact text: the members are sorted and the numbers keep their original spelling, with just
    // the name and the description differing in value.
    EXPECT_EQ(after.properties,
              "{\"big\":12345678901234567890,\"commitId\":\"c1\",\"description\":\"old (comment)\",\"exp\":1E+2,"
              "\"name\":\"Spot A (Recovered)\",\"neg\":-0,\"nested\":{\"a\":[true,null,\"\\u0000\"]},"
              "\"ratio\":1.0,\"tags\":[\"x\",\"y\"]}");

    // The store keeps its objects in a database, so the check also exports them to a repository
    // that the git command can read in the steps below.
    const fs::path exported = dir.Path() / "exported.git";
    ASSERT_TRUE(ExpectFsck(project, exported));
    // Every other entry of the tree is the old one.
    std::string oldTree = Git(exported, {"ls-tree", "-r", before.head});
    // Both trees can be listed from the one export because the old head is the parent of the new
    // commit and so is exported with it.
    std::string newTree = Git(exported, {"ls-tree", "-r", after.production});
    auto withoutProperties = [](const std::string& listing) {
        std::string kept;
        size_t start = 0;
        while (start < listing.size()) {
            size_t end = listing.find('\n', start);
            const std::string line = listing.substr(start, end - start);
            // The suffix is a tab and ten letters, 11 characters. git ls-tree puts a tab before
            // the path, so including it keeps entries such as "sub/properties" or "myproperties"
            // in the comparison.
            if (line.size() < 11 || line.substr(line.size() - 11) != "\tproperties") kept += line + "\n";
            // A last line without a line feed gives npos; substr has already clipped it to the
            // end, and moving start to size() ends the loop where npos + 1 would wrap to 0 and
            // begin again.
            start = end == std::string::npos ? listing.size() : end + 1;
        }
        return kept;
    };
    EXPECT_EQ(withoutProperties(newTree), withoutProperties(oldTree));
    // Two empty listings would be equal as well, so this makes sure the comparison above had
    // entries to compare.
    EXPECT_NE(withoutProperties(oldTree), "");
    // The whole history stays reachable from "production".
    const std::string log = Git(exported, {"log", "--format=%s", "production"});
    // git log prints the newest commit first, so the first line is the subject of the commit just
    // written.
    EXPECT_EQ(log.substr(0, log.find('\n')), "Tandrels Recovery (comment)");
    // One line feed for each commit: the new one, the head it was built on and the five asked for
    // with --history, 7 in all.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1 + 1 + 5);
}

TEST_F(SessionStore, LastModifiedIsTheCommitTimeInWholeSecondsFrom1970) {
    // The time -1 shows that seconds are treated as signed: it has to give the last second of
    // 1969, where an unsigned reading would land far in the future.
    const struct {
        const char* time;
        const char* expected;
    } cases[] = {{"0", "1970-01-01 00:00:00"}, {"-1", "1969-12-31 23:59:59"}, {"1507100400", "2017-10-04 07:00:00"}};
    for (const auto& c : cases) {
        // Each time gets its own project folder, such as "T-1", and the fixture's member is
        // redirected so that Open finds it.
        project = dir.Path() / (std::string("T") + c.time);
        MakeProject(project, {"--name", "A", "--time", c.time});
        RepoPtr repo = Open();
        ptime lastModified;
        ProductionProperties properties;
        ASSERT_TRUE(tandrels::ReadSessionProperties(repo, lastModified, properties)) << c.time;
        EXPECT_EQ(lastModified, boost::posix_time::time_from_string(c.expected)) << c.time;
        // The comparison above would also fail on a fraction; this states the rule by itself, so
        // that a failure names its cause.
        EXPECT_EQ(lastModified.time_of_day().fractional_seconds(), 0);
    }
}

TEST_F(SessionStore, HeadThatDoesNotResolveIsOneGitOperationErrorReport) {
    MakeProject(project, {"--name", "A"});
    // A symbolic HEAD may name a branch that does not exist, so the repository still opens and the
    // failure comes up when the read resolves it.
    WriteFileBytes(project / "git" / "HEAD", "ref: refs/heads/nowhere\n");
    RepoPtr repo = Open();
    // Created after the repository is opened, so the count of one covers the read and nothing
    // before it.
    ReportCapture capture;
    ExpectReadFails(repo);
    ASSERT_EQ(capture.traces.size(), 1u);
    // The first 73 characters reach just past the start of "message". The text that follows is
    // left out, so the test does not depend on its wording.
    EXPECT_EQ(capture.Trace(0).substr(0, 73),
              "<krostorage> <4> Git operation error, result: -3, arg1: 0, error: 4, mess");
    EXPECT_TRUE(capture.asserts.empty());
}

TEST_F(SessionStore, HeadAtANonCommitOrACommitWithoutPropertiesGivesFalseWithoutReport) {
    MakeProject(project, {"--name", "A"});
    RepoPtr repo = Open();
    const git_oid blob = WriteRawObject(repo, "just a blob", GIT_OBJECT_BLOB);
    // A tree without "properties", and a commit of it.
    const git_oid treeWithoutProperties =
        WriteRawObject(repo, std::string("100644 other\0", 13) + std::string(reinterpret_cast<const char*>(blob.id), 20),
                       GIT_OBJECT_TREE);
    // Unlike the tree entry, a commit names its tree in hexadecimal text, hence OidText here and
    // the raw bytes above.
    const git_oid commitWithoutProperties = WriteRawObject(
        repo,
        "tree " + OidText(treeWithoutProperties) +
            "\nauthor A <a@b> 0 +0000\ncommitter A <a@b> 0 +0000\n\nno properties\n",
        GIT_OBJECT_COMMIT);
    // The same open repository serves both targets, so each read has to look the branch up again.
    // Each round has a capture of its own, which keeps reports of the first from counting against
    // the second.
    for (const git_oid& target : {blob, commitWithoutProperties}) {
        WriteFileBytes(project / "git" / "refs" / "heads" / "production", OidText(target) + "\n");
        ReportCapture capture;
        ExpectReadFails(repo);
        // The streamed text is evaluated when the check fails, so at(0) is not called on an empty
        // vector.
        EXPECT_TRUE(capture.traces.empty()) << capture.traces.at(0);
        EXPECT_TRUE(capture.asserts.empty());
    }
}

TEST_F(SessionStore, HeadCommitWhoseTreeIsMissingIsReported) {
    MakeProject(project, {"--name", "A"});
    RepoPtr repo = Open();
    // The commit is well formed and can be loaded; what cannot be found is the tree it names. That
    // sets this case apart from the quiet ones in the test before, which make no report.
    const git_oid commit = WriteRawObject(
        repo,
        "tree 1111111111111111111111111111111111111111\nauthor A <a@b> 0 +0000\ncommitter A <a@b> 0 +0000\n\nx\n",
        GIT_OBJECT_COMMIT);
    WriteFileBytes(project / "git" / "refs" / "heads" / "production", OidText(commit) + "\n");
    ReportCapture capture;
    ExpectReadFails(repo);
    ASSERT_EQ(capture.traces.size(), 1u);
    EXPECT_EQ(capture.Trace(0).substr(0, 50), "<krostorage> <4> Git operation error, result: -3, ");
    // Writing over such a head has no tree to start from.
    capture.traces.clear();
    // An empty record and a short message will do, since the write fails before their content
    // matters.
    EXPECT_FALSE(tandrels::WriteSessionProperties(repo, ProductionProperties(), "m"));
    ASSERT_FALSE(capture.traces.empty());
    // The last report is the one checked, because reports of the failed git operation may come
    // before it.
    EXPECT_EQ(capture.Trace(capture.traces.size() - 1),
              "<krocore.StructuredLogging> <4> Unable to commit properties, path: " +
                  (project / "git").generic_string() + "/\n");  // libgit2's form of the path
    // The shared report helper names the function that failed to write the
    // commit (the writer prepares it there), not itself.
    ASSERT_FALSE(capture.records.empty());
    // The full signature is compared, so renaming the function or changing a parameter's type
    // fails here even though behaviour stays the same.
    EXPECT_EQ(std::string(capture.records.back()->function),
              "bool tandrels::PrepareSessionProperties(const krostorage::git::RepoPtr&, "
              "const Oxalin::dto::ProductionProperties&, const krocore::UTF8String&, "
              "const SessionSource&, PreparedSession&)");
}

TEST_F(SessionStore, PropertiesThatAreNotJsonMakeThePlainAssertion) {
    // The closing brace is missing, so the blob can be found and read and the failure belongs to
    // the parser.
    WriteFileBytes(dir.Path() / "bad.json", "{\"name\": \"A\"");
    MakeProject(project, {"--properties-file", (dir.Path() / "bad.json").string()});
    RepoPtr repo = Open();
    ReportCapture capture;
    ExpectReadFails(repo);
    // Malformed text is reported as an assertion and not as a git trace: one assert here, and an
    // empty trace list at the end of the test.
    ASSERT_EQ(capture.asserts.size(), 1u);
    EXPECT_EQ(capture.asserts[0].condition, "false");
    EXPECT_EQ(capture.asserts[0].message, "JSON not well-formed\n");
    EXPECT_TRUE(capture.asserts[0].plain);
    // The place's signature comes from the compiler; support reads it, so a
    // rename must show up here.
    EXPECT_EQ(capture.asserts[0].function,
              "bool tandrels::DeserializeFromBlob(const krostorage::git::Blob&, T&) [with T = "
              "Oxalin::dto::ProductionProperties; krostorage::git::Blob = krostorage::git::Wrap<git_blob>]");
    EXPECT_TRUE(capture.traces.empty());
}

TEST_F(SessionStore, StaleBranchLockIsAFailureThatMovesNothing) {
    MakeProject(project, {"--name", "A"});
    // libgit2 takes a branch for writing by creating this file next to it, and a file that already
    // exists counts as held by someone else.
    const fs::path lock = project / "git" / "refs" / "heads" / "production.lock";
    WriteFileBytes(lock, "stale");
    const StoreState before = ShowStore(project);
    {
        RepoPtr repo = Open();
        ptime lastModified;
        ProductionProperties properties;
        // Reading must succeed with the lock in place, as it does not move the branch; the write
        // below is what has to fail.
        ASSERT_TRUE(tandrels::ReadSessionProperties(repo, lastModified, properties));
        ReportCapture capture;
        EXPECT_FALSE(tandrels::WriteSessionProperties(repo, properties, "m"));
        // The branch move's own report only: the commit itself was written.
        ASSERT_EQ(capture.traces.size(), 1u);
        EXPECT_NE(capture.traces.back().find("<krostorage> <4> Git operation error, result: -14"), std::string::npos)
            << capture.traces.back();
    }
    // A lock the writer did not create must survive its failure, content included, since it could
    // belong to another program at work.
    EXPECT_EQ(ReadFileBytes(lock), "stale");
    // The commit object is already stored by now, but the branch still names the old commit, so
    // readers see no change.
    EXPECT_EQ(ShowStore(project).production, before.production);
}

TEST_F(SessionStore, DatabaseLockedBeyondTheBusyTimeoutFailsCleanly) {
    if (!testsupport::CanRunUnixTools()) GTEST_SKIP() << "runs git or sqlite3, which a Windows program cannot wait for under Wine";
    MakeProject(project, {"--name", "A"});
    const StoreState before = ShowStore(project);
    // Well below the usual 5000, so that the write gives up soon. TearDown restores the value even
    // when an assertion ends the test early.
    krostorage::testseams::SetBusyTimeout(200);
    RepoPtr repo = Open();
    ptime lastModified;
    ProductionProperties properties;
    // Read before the lock is taken, because an exclusive SQLite transaction can shut out readers
    // too and the test is about the write.
    ASSERT_TRUE(tandrels::ReadSessionProperties(repo, lastModified, properties));

    // Another process holds the database for longer than the timeout.
    SQLiteLockHolder lock(ObjectDatabase(project), "BEGIN EXCLUSIVE");
    ASSERT_TRUE(lock.Held());
    properties.name = ImmutableString::CreateStatic("changed");
    ReportCapture capture;
    EXPECT_FALSE(tandrels::WriteSessionProperties(repo, properties, "m"));
    // Released before the store is examined again, as ShowStore and the export need the database
    // themselves.
    lock.Release();
    repo.reset();
    ASSERT_EQ(capture.traces.size(), 1u);
    EXPECT_EQ(capture.Trace(0).substr(0, 50), "<krostorage> <4> Git operation error, result: -1, ");
    EXPECT_NE(capture.Trace(0).find("database is locked"), std::string::npos) << capture.Trace(0);

    EXPECT_EQ(ShowStore(project).production, before.production);
    // An unchanged branch would not reveal a half-written database, so the whole store is checked
    // as well.
    ExpectFsck(project, dir.Path() / "exported.git");
}

TEST_F(SessionStore, WriteTakesTheMessageUpToItsZeroByteAndAddsAMissingPropertiesEntry) {
    if (!testsupport::CanRunUnixTools()) GTEST_SKIP() << "runs git or sqlite3, which a Windows program cannot wait for under Wine";
    struct Case {
        const char* label;
        // The row with a zero byte passes its length, 4 + 1 + 7 = 12, so the message really holds
        // the bytes after the zero and the cut at "kept" is the writer's doing.
        UTF8String message;
        bool withoutProperties;  // the head tree lacks "properties"
        std::string expectedMessage;
    } cases[] = {
        {"plain", "Tandrels Recovery (Recovered)", false, "Tandrels Recovery (Recovered)"},
        {"zero byte inside", UTF8String("kept\0dropped", 12), false, "kept"},
        {"empty", "", false, ""},
        {"head tree without properties", "m", true, "m"},
    };
    // The label also names the project folder and the export, so labels must differ from each
    // other and be valid file names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = dir.Path() / (std::string(c.label) + ".kv2");
        MakeProject(folder, {"--name", "A"});
        RepoPtr repo = SQLite3OdbBackend::OpenRepository(Dir(folder / "git"));
        ptime lastModified;
        ProductionProperties properties;
        // Has to come before the head is replaced below: a head without "properties" makes the
        // read return false, and there would be no record to write.
        ASSERT_TRUE(tandrels::ReadSessionProperties(repo, lastModified, properties));
        if (c.withoutProperties) {
            // Builds a tree whose one entry is "other" and moves the branch to a commit of it by
            // writing the branch file directly.
            const git_oid blob = WriteRawObject(repo, "other", GIT_OBJECT_BLOB);
            const git_oid tree = WriteRawObject(
                repo, std::string("100644 other\0", 13) + std::string(reinterpret_cast<const char*>(blob.id), 20),
                GIT_OBJECT_TREE);
            const git_oid commit = WriteRawObject(
                repo, "tree " + OidText(tree) + "\nauthor A <a@b> 0 +0000\ncommitter A <a@b> 0 +0000\n\nbare\n",
                GIT_OBJECT_COMMIT);
            WriteFileBytes(folder / "git" / "refs" / "heads" / "production", OidText(commit) + "\n");
        }
        // Taken after the head may have been replaced, so the parent check below expects the bare
        // commit in that row and the project's own commit in the others.
        const StoreState before = ShowStore(folder);
        properties.name = ImmutableString::CreateStatic("written");
        ReportCapture capture;
        ASSERT_TRUE(tandrels::WriteSessionProperties(repo, properties, c.message));
        EXPECT_TRUE(capture.traces.empty()) << capture.traces.at(0);
        // Closes the repository so that the store is examined from outside, as it stands on disk.
        repo.reset();

        const StoreState after = ShowStore(folder);
        EXPECT_EQ(after.message, c.expectedMessage);
        EXPECT_EQ(after.parent, before.production);
        EXPECT_NE(after.properties.find("\"name\":\"written\""), std::string::npos) << after.properties;
        const fs::path exported = dir.Path() / (std::string(c.label) + ".git");
        ExpectFsck(folder, exported);
        const std::string entries = Git(exported, {"ls-tree", "--name-only", "production"});
        EXPECT_NE(entries.find("properties\n"), std::string::npos) << entries;
        if (c.withoutProperties) {
            // The complete listing is compared: "other" must still be there next to the added
            // entry, so a writer that started from an empty tree would fail.
            EXPECT_EQ(entries, "other\nproperties\n");
        }
    }
}
