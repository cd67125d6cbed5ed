// Object ids computed by the platform's SHA-1 are git's, at every length
// around the hash's block boundaries and for every object type; the store
// check finds bodies that no longer hash to their ids, all of them or only
// the first.

#include <string>

#include "krostorage/ObjectHash.h"
#include "StoreFixture.h"

namespace storetest {
namespace {

using krostorage::git::CheckExtent;
using krostorage::git::CheckObjectTable;
using krostorage::git::HashObject;

TEST(ObjectHash, IsGitsObjectIdForEveryTypeAndLength) {
    // The header "blob 55\0" and the body fill a 64-byte block around these
    // lengths, where SHA-1's padding changes; and one large body.
    const size_t lengths[] = {0, 1, 47, 48, 55, 56, 57, 63, 64, 65, 119, 120, 4096, 3 * 1024 * 1024 + 7};
    const git_object_t types[] = {GIT_OBJECT_BLOB, GIT_OBJECT_TREE, GIT_OBJECT_COMMIT, GIT_OBJECT_TAG};
    for (const git_object_t type : types) {
        for (const size_t length : lengths) {
            std::string body(length, '\0');
            for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>((i * 131 + length) % 251);
            git_oid expected, computed;
            ASSERT_EQ(git_odb_hash(&expected, body.data(), body.size(), type), 0);
            ASSERT_TRUE(HashObject(type, body.data(), body.size(), computed));
            EXPECT_EQ(testsupport::OidText(computed), testsupport::OidText(expected))
                << git_object_type2string(type) << " of " << length << " bytes";
        }
    }
    git_oid unused;
    EXPECT_FALSE(HashObject(GIT_OBJECT_ANY, "x", 1, unused));
    EXPECT_FALSE(HashObject(GIT_OBJECT_OFS_DELTA, "x", 1, unused));
}

TEST_F(StoreTest, CheckFindsEveryBodyThatNoLongerHashesToItsIdOrStopsAtTheFirst) {
    {
        krostorage::git::RepoPtr repo = Create();
        ASSERT_TRUE(repo);
        ASSERT_TRUE(CommitEntries(repo, {{"properties", "{\"name\":\"A\"}"}, {"timeline", "one"}}, "first"));
        ASSERT_TRUE(CommitEntries(repo, {{"timeline", "two"}}, "second"));
    }
    const krocore::filesupport::Dir git(GitFolder());
    const krostorage::git::ObjectTableCheck sound = CheckObjectTable(git, 100, CheckExtent::kFirstProblem);
    EXPECT_TRUE(sound.complete);
    EXPECT_TRUE(sound.problems.empty());
    const uint64_t rows = sound.rows;
    ASSERT_GE(rows, 5u);

    {
        OtherConnection other(DatabasePath());
        other.Execute("UPDATE objects SET data = CAST(upper(CAST(data AS TEXT)) AS BLOB) "
                      "WHERE type = 3 AND CAST(data AS TEXT) IN ('one', 'two')");
    }
    const krostorage::git::ObjectTableCheck every = CheckObjectTable(git, 100);
    EXPECT_TRUE(every.complete);
    EXPECT_EQ(every.rows, rows);
    ASSERT_EQ(every.problems.size(), 2u);
    for (const std::string& problem : every.problems)
        EXPECT_NE(problem.find(", not to its id"), std::string::npos) << problem;

    const krostorage::git::ObjectTableCheck first = CheckObjectTable(git, 100, CheckExtent::kFirstProblem);
    EXPECT_FALSE(first.complete && first.problems.empty());
    ASSERT_EQ(first.problems.size(), 1u);
    EXPECT_NE(first.problems[0].find(", not to its id"), std::string::npos) << first.problems[0];
}

}  // namespace
}  // namespace storetest
