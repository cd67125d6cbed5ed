// Opening stores and reading them back: round trips through a fresh handle,
// the zero byte after every blob, and the ways an open can fail.

#include <functional>
#include <stdexcept>

#include "support/TestPlatform.h"
#include "StoreFixture.h"

namespace fs = std::filesystem;

namespace storetest {
namespace {

using krostorage::git::CommitPtr;
using krostorage::git::GetBlob;
using krostorage::git::GetHeadCommit;
using krostorage::git::GetTreeAtCommit;
using krostorage::git::RepoPtr;
using krostorage::git::TreePtr;

TEST_F(StoreTest, CommitsSurviveReopeningWithHistoryAndBranch) {
    // Only the ids as text leave the inner scope. The handle and its commits are released there,
    // so the checks below read what was stored, not objects still in memory.
    std::string first, second;
    {
        RepoPtr repo = Create();
        ASSERT_TRUE(repo);
        EXPECT_FALSE(GetHeadCommit(repo)) << "a new store has no head commit";
        CommitPtr one = CommitEntries(repo, {{"properties", "{\"name\":\"A\"}"}, {"timeline", "t"}}, "first");
        ASSERT_TRUE(one);
        first = testsupport::OidText(*git_commit_id(one->ptr));
        // Sets `properties` alone; `timeline` is not passed again, which is what the later check
        // for "t" relies on.
        CommitPtr two = CommitEntries(repo, {{"properties", "{\"name\":\"B\"}"}}, "second");
        ASSERT_TRUE(two);
        second = testsupport::OidText(*git_commit_id(two->ptr));
    }
    RepoPtr repo = Open();
    ASSERT_TRUE(repo);
    CommitPtr head = GetHeadCommit(repo);
    ASSERT_TRUE(head && head->ptr);
    EXPECT_EQ(testsupport::OidText(*git_commit_id(head->ptr)), second);
    EXPECT_EQ(ResolvedId(repo, "refs/heads/production"), second);
    EXPECT_STREQ(git_commit_message(head->ptr), "second");
    ASSERT_EQ(git_commit_parentcount(head->ptr), 1u);
    EXPECT_EQ(testsupport::OidText(*git_commit_parent_id(head->ptr, 0)), first);
    EXPECT_EQ(EntryText(repo, head, "properties"), "{\"name\":\"B\"}");
    EXPECT_EQ(EntryText(repo, head, "timeline"), "t") << "entries of the head tree are carried over";
    // Starts as true so that the check proves EntryText cleared it for a missing name.
    bool found = true;
    EntryText(repo, head, "no-such-entry", &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(StorageReports().empty());
}

TEST_F(StoreTest, EveryBlobIsFollowedByAZeroByte) {
    // An empty blob, a short one, a large one and one with a zero byte inside. The last needs its
    // length of 3 spelled out, since building the string from the bare literal would stop after
    // "a".
    const std::vector<std::string> contents = {"", "{}", std::string(5000, 'x'), std::string("a\0b", 3)};
    {
        RepoPtr repo = Create();
        std::map<std::string, std::string> entries;
        for (size_t i = 0; i < contents.size(); ++i) entries["e" + std::to_string(i)] = contents[i];
        ASSERT_TRUE(CommitEntries(repo, entries));
    }
    RepoPtr repo = Open();  // fresh handle: nothing cached, every blob comes from SQLite
    const TreePtr tree = GetTreeAtCommit(GetHeadCommit(repo));
    for (size_t i = 0; i < contents.size(); ++i) {
        const auto blob = GetBlob(repo, tree, Name(("e" + std::to_string(i)).c_str()));
        ASSERT_TRUE(blob && blob->ptr) << i;
        const char* bytes = static_cast<const char*>(git_blob_rawcontent(blob->ptr));
        const size_t size = static_cast<size_t>(git_blob_rawsize(blob->ptr));
        // Compared first and fatally, because the checks below read `size` bytes and then one more
        // through the raw pointer.
        ASSERT_EQ(size, contents[i].size());
        ASSERT_NE(bytes, nullptr) << "even an empty blob has its zero byte";
        EXPECT_EQ(std::string(bytes, size), contents[i]);
        // This byte lies just past the blob's reported size, so it is not part of the content. For
        // "a\0b" it is index 3, not the zero at index 1.
        EXPECT_EQ(bytes[size], '\0') << "entry " << i;
    }
}

TEST_F(StoreTest, GetBlobIgnoresEntriesThatAreNotBlobs) {
    RepoPtr repo = Create();
    ASSERT_TRUE(CommitEntries(repo, {{"properties", "{}"}}));
    // A sub-tree named like the entry asked for.
    krostorage::git::Wrap<git_treebuilder> builder;
    // No source tree is given, so the builder starts empty and "sub" becomes the only entry.
    ASSERT_EQ(git_treebuilder_new(&builder.ptr, repo->ptr, nullptr), 0);
    const TreePtr head = GetTreeAtCommit(GetHeadCommit(repo));
    // Reuses the head tree as the sub-tree because it is already in the store; libgit2 by default
    // refuses an entry whose object does not exist.
    ASSERT_EQ(git_treebuilder_insert(nullptr, builder.ptr, "sub", git_tree_id(head->ptr), GIT_FILEMODE_TREE), 0);
    git_oid id;
    ASSERT_EQ(git_treebuilder_write(&id, builder.ptr), 0);
    // The name is found here but leads to a tree, so the result must be empty because of the type.
    // The two lines after it pass empty handles, which must give empty results and not crash.
    EXPECT_FALSE(GetBlob(repo, LookupTree(repo, id), Name("sub")));
    EXPECT_FALSE(GetBlob(repo, TreePtr(), Name("properties")));
    EXPECT_FALSE(GetTreeAtCommit(CommitPtr()));
}

TEST_F(StoreTest, ProjectWithoutGitFolderGivesAnEmptyHandle) {
    // Makes the project folder only. A git folder that is absent gives an empty handle, while one
    // that exists but cannot be used throws, as UnusableStoresThrowNamingThePath checks.
    fs::create_directories(GitFolder().parent_path());
    RepoPtr repo;
    EXPECT_NO_THROW(repo = Open());
    EXPECT_FALSE(repo);
    EXPECT_FALSE(fs::exists(GitFolder())) << "opening must not create anything";
}

// One way to damage a store. `spoil` gets a complete, freshly made store that no handle has open,
// and changes it so that the next Open must throw.
struct OpenFailure {
    const char* name;
    std::function<void(const fs::path& gitFolder, const fs::path& database)> spoil;
    const char* expectedText;  // part of the exception text
};

TEST_F(StoreTest, UnusableStoresThrowNamingThePath) {
    const std::vector<OpenFailure> cases = {
        {"missing database", [](const fs::path&, const fs::path& db) { fs::remove(db); }, "odb.sqlite3"},
        {"not a database",
         [](const fs::path&, const fs::path& db) { testsupport::WriteFileBytes(db, std::string(4096, 'z')); },
         "odb.sqlite3"},
        {"database without the object table",
         [](const fs::path&, const fs::path& db) {
             // Without the removal sqlite3_open would open the existing store, and its object
             // table would still be there. SQLite takes file names in UTF-8, hence u8string below.
             fs::remove(db);
             sqlite3* raw = nullptr;
             sqlite3_open(db.u8string().c_str(), &raw);
             sqlite3_exec(raw, "CREATE TABLE other (x)", nullptr, nullptr, nullptr);
             sqlite3_close(raw);
         },
         "odb.sqlite3"},
        {"folder without a repository",
         [](const fs::path& git, const fs::path&) {
             // The folder is put back empty, because without it Open would return an empty handle
             // instead of throwing.
             fs::remove_all(git);
             fs::create_directories(git);
         },
         "git"},
    };
    for (const OpenFailure& failure : cases) {
        SCOPED_TRACE(failure.name);
        fs::remove_all(GitFolder());
        // The returned handle is dropped at the end of this statement, which closes the store
        // before `spoil` replaces or deletes its files.
        Create();
        failure.spoil(GitFolder(), DatabasePath());
        try {
            Open();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            // The text must name the store's folder as well as the part that is wrong, so that a
            // report shows which project failed.
            EXPECT_NE(std::string(error.what()).find(GitFolder().string()), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(failure.expectedText), std::string::npos) << error.what();
        }
    }
    // The missing database once more, now looking at the disk after the failed open: SQLite's
    // plain open creates an absent file, which would turn a damaged store into an empty one.
    fs::remove_all(GitFolder());
    Create();
    fs::remove(DatabasePath());
    EXPECT_THROW(Open(), std::runtime_error);
    EXPECT_FALSE(fs::exists(DatabasePath())) << "a missing database must not be created empty";
}

// Whether opening throws a runtime_error mentioning "read-only". As root every
// file is writable, so the open then runs in a child that gives up root.
bool OpenThrowsReadOnly(const std::function<RepoPtr()>& open) {
    // False covers both an open that succeeds and a runtime_error with other words. Exceptions of
    // other types are not caught here.
    auto attempt = [&open]() {
        try {
            open();
        } catch (const std::runtime_error& error) {
            return std::string(error.what()).find("read-only") != std::string::npos;
        }
        return false;
    };
    return testsupport::AsUnprivilegedUser(attempt);
}

TEST_F(StoreTest, ReadOnlyDatabaseThrows) {
    if (!testsupport::ModesDenyAccess() && !testsupport::RunningAsRoot())
        GTEST_SKIP() << "a Windows program under Wine run by root writes read-only files";
    Create();
    // The child that gives up root must still reach the folder.
    for (fs::path p = GitFolder(); p != mTemp.Path().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // Takes the write bit from everyone but leaves reading allowed, so the open fails for lack of
    // write access and not because the file cannot be read.
    fs::permissions(DatabasePath(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(OpenThrowsReadOnly([this]() { return Open(); }));
}

// The git folder below `base` whose store's full path is `bytes` long.
fs::path GitFolderWithStorePathOf(const fs::path& base, size_t bytes) {
    // The part of the path that is fixed: "/git/" and the database name. The loop below fills the
    // rest with folders.
    const size_t tail = std::string("/git/").size() + std::string(krostorage::git::kObjectDatabaseName).size();
    fs::path folder = fs::absolute(base);
    // The sizes are unsigned, so `bytes` must be at least the base path plus the tail, or this
    // wraps to a huge number. A difference of exactly 1 cannot be filled either, as a folder costs
    // at least two bytes.
    size_t remaining = bytes - tail - folder.string().size();
    // Folders of "/" and up to 200 bytes, never leaving one byte, which no folder fits.
    while (remaining > 0) {
        // A folder costs its name plus one byte for "/". With 201 left, a name of 200 uses it all.
        // With 202, a name of 200 would leave 1, so the name is 199 and the 2 left over become
        // "/d".
        const size_t name = remaining <= 201 ? remaining - 1 : std::min<size_t>(200, remaining - 3);
        folder /= std::string(name, 'd');
        remaining -= name + 1;
    }
    return folder / "git";
}

// SQLite opens no store whose path passes its limit (512 bytes on Unix,
// room for a journal's suffix kept) and says only "unable to open database
// file": a new store and an existing one moved there say why in words, and
// one just within the limit opens.
TEST_F(StoreTest, AStorePathPastSQLitesLimitIsSaidInWords) {
    using krostorage::git::SQLite3OdbBackend;
    if (!testsupport::PathsAreBytes()) GTEST_SKIP() << "the Windows file layer has limits of its own";
    // The limit is asked of SQLite's default file layer, so the test follows the platform's value
    // instead of assuming 512.
    const size_t limit = static_cast<size_t>(sqlite3_vfs_find(nullptr)->mxPathname);
    for (const bool moved : {false, true}) {
        // The two lengths on either side of the edge. With a limit of 512, 504 bytes plus the 8 of
        // "-journal" just fit, and 505 do not.
        for (const size_t bytes : {limit - 8, limit - 7}) {
            SCOPED_TRACE(std::string(moved ? "moved there" : "made there") + ", " + std::to_string(bytes) + " bytes");
            const fs::path git = GitFolderWithStorePathOf(mTemp.Path() / "deep", bytes);
            ASSERT_EQ((git / krostorage::git::kObjectDatabaseName).string().size(), bytes);
            // Only the parents are made: the git folder itself comes from CreateRepository or from
            // the rename, and a rename creates no folders on the way.
            fs::create_directories(git.parent_path());
            std::string message;
            try {
                if (moved) {
                    // Made under a short path, where creation succeeds, and then renamed, so this
                    // round tests OpenRepository and not CreateRepository at the long path.
                    const fs::path made = mTemp.Path() / "short" / "git";
                    SQLite3OdbBackend::CreateRepository(krocore::filesupport::Dir(made), "production");
                    fs::rename(made, git);
                    SQLite3OdbBackend::OpenRepository(krocore::filesupport::Dir(git));
                } else {
                    SQLite3OdbBackend::CreateRepository(krocore::filesupport::Dir(git), "production");
                }
            } catch (const std::runtime_error& error) {
                message = error.what();
            }
            // An empty message means nothing was thrown, which is the expected result within the
            // limit.
            if (bytes + 8 <= limit)
                EXPECT_EQ(message, "");
            else
                EXPECT_NE(message.find(": the path of the store is longer than SQLite can open: " +
                                       std::to_string(bytes) + " bytes"),
                          std::string::npos)
                    << message;
            // The next round builds below the same two folders and needs them gone.
            fs::remove_all(mTemp.Path() / "deep");
            fs::remove_all(mTemp.Path() / "short");
        }
    }
}

}  // namespace
}  // namespace storetest
