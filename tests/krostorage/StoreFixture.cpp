/*
 * Supports the store tests with a repository on the SQLite object backend, helpers that write and
 * read commits through libgit2, and a separate plain SQLite connection. Log records are gathered
 * from SetUp to TearDown, and the report and field readers search them afterwards. A commit goes
 * from payloads to a tree, from the tree to a commit and from there to the branch. Helpers that
 * fail return a zero id, a null pointer or an empty string and leave the verdict to the test.
 */
#include "StoreFixture.h"

#include <cstring>

#include <boost/make_shared.hpp>

#include "krocore/debug/TestSeams.h"
#include "krocore/utility/UTFString.h"
#include "krostorage/TestSeams.h"

namespace storetest {

using krostorage::git::CommitPtr;
using krostorage::git::RepoPtr;
using krostorage::git::SQLite3OdbBackend;
using krostorage::git::TreePtr;
using krostorage::git::Wrap;

void StoreTest::SetUp() {
    krostorage::git::Startup();
    krocore::testseams::SetLogSink(
        [this](boost::shared_ptr<krocore::logging::LogMessage> record) { mReports.push_back(record); });
}

void StoreTest::TearDown() {
    // The sink captures this fixture, so it goes first; whatever Shutdown may report then no
    // longer reaches mReports.
    krocore::testseams::SetLogSink({});
    // Undoes a timeout that a test may have set, since it would otherwise carry over to the next
    // one.
    krostorage::testseams::SetBusyTimeout(5000);
    krostorage::git::Shutdown();
}

RepoPtr StoreTest::Create() {
    return SQLite3OdbBackend::CreateRepository(krocore::filesupport::Dir(GitFolder()), "production");
}

RepoPtr StoreTest::Open() { return SQLite3OdbBackend::OpenRepository(krocore::filesupport::Dir(GitFolder())); }

std::vector<boost::shared_ptr<krocore::logging::LogMessage>> StoreTest::StorageReports() const {
    std::vector<boost::shared_ptr<krocore::logging::LogMessage>> found;
    for (const auto& record : mReports)
        if (std::strcmp(record->category, "krostorage") == 0) found.push_back(record);
    return found;
}

boost::shared_ptr<const krocore::utility::RecycledMemory> Payload(const std::string& bytes) {
    // The bytes are copied into a shared string, and that owner is handed over with the pointer,
    // so the payload does not depend on the caller's string staying alive.
    auto owner = boost::make_shared<const std::string>(bytes);
    return krocore::utility::RecycledMemory::AdaptAsRecycledMemory(owner, owner->data(), owner->size());
}

krocore::utility::ImmutableString Name(const char* text) {
    return krocore::utility::ImmutableString::CreateDynamic(text, std::strlen(text));
}

git_oid WriteTreeWith(const RepoPtr& repo, const std::map<std::string, std::string>& entries) {
    using namespace krostorage::git;
    // The builder starts out from the tree of the head commit, and the entries are then put in on
    // top of it.
    const TreePtr head = GetTreeAtCommit(GetHeadCommit(repo));
    const TreeBuilderNodePtr node = ConstructRootTreeBuilderNode(repo, head);
    git_oid zero;
    // An all-zero id is the failure value that CommitEntries tests for. A failed insert returns it
    // before the tree is finalized.
    std::memset(&zero, 0, sizeof zero);
    if (!node) return zero;
    for (const auto& [name, bytes] : entries)
        if (!TreeBuilderInsertPayload(repo, node->builder, Name(name.c_str()), Payload(bytes))) return zero;
    return FinalizeTreeBuilderNode(repo, node);
}

TreePtr LookupTree(const RepoPtr& repo, const git_oid& id) {
    TreePtr tree = boost::make_shared<Wrap<git_tree>>();
    // On failure the half-filled wrapper is dropped for a null TreePtr, so callers have just one
    // thing to check.
    if (git_tree_lookup(&tree->ptr, repo->ptr, &id) != 0) return TreePtr();
    return tree;
}

CommitPtr CommitEntries(const RepoPtr& repo, const std::map<std::string, std::string>& entries,
                        const char* message) {
    const git_oid treeId = WriteTreeWith(repo, entries);
    if (git_oid_iszero(&treeId)) return CommitPtr();
    const TreePtr tree = LookupTree(repo, treeId);
    if (!tree) return CommitPtr();
    CommitPtr commit = krostorage::git::WriteCommit(repo, tree, message);
    // The commit is written before the branch moves. If the move fails the result is null, even
    // though the commit object already exists.
    if (!commit || !krostorage::git::SetBranchToCommit(repo, Name("production"), commit)) return CommitPtr();
    return commit;
}

std::string EntryText(const RepoPtr& repo, const CommitPtr& commit, const char* name, bool* found) {
    const auto blob = krostorage::git::GetBlob(repo, krostorage::git::GetTreeAtCommit(commit), Name(name));
    // An entry that is missing and one that is empty both give an empty string; only found tells
    // them apart.
    if (found) *found = blob && blob->ptr;
    if (!blob || !blob->ptr) return std::string();
    return std::string(static_cast<const char*>(git_blob_rawcontent(blob->ptr)),
                       static_cast<size_t>(git_blob_rawsize(blob->ptr)));
}

std::string ResolvedId(const RepoPtr& repo, const char* name) {
    git_oid id;
    // Symbolic names such as HEAD are followed to the id they end at. A name that leads nowhere
    // gives an empty string.
    if (git_reference_name_to_id(&id, repo->ptr, name) != 0) return std::string();
    return testsupport::OidText(id);
}

bool HasObject(const RepoPtr& repo, const git_oid& id) {
    Wrap<git_odb> odb;
    if (git_repository_odb(&odb.ptr, repo->ptr) != 0) return false;
    return git_odb_exists(odb.ptr, &id) == 1;
}

OtherConnection::OtherConnection(const std::filesystem::path& file) {
    // Without the create flag a missing file is an error and not a new empty database. SQLite
    // normally hands back a handle even then, which serves the message here and is closed by the
    // destructor.
    if (sqlite3_open_v2(file.u8string().c_str(), &mDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(mDb);
}

OtherConnection::~OtherConnection() { sqlite3_close(mDb); }

void OtherConnection::Execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(mDb, sql, nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << (error ? error : "?");
    // The message is allocated by SQLite and must be released by it; on success it is null, which
    // sqlite3_free accepts.
    sqlite3_free(error);
}

int64_t OtherConnection::ObjectCount() {
    sqlite3_stmt* statement = nullptr;
    // Stays -1 if the query fails, a value no real count can have.
    int64_t count = -1;
    if (sqlite3_prepare_v2(mDb, "SELECT count(*) FROM objects", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    else
        ADD_FAILURE() << "cannot count objects: " << sqlite3_errmsg(mDb);
    // Needed on failure too: a statement left open would keep sqlite3_close from closing the
    // connection.
    sqlite3_finalize(statement);
    return count;
}

namespace {

// A key whose value is empty counts as absent. The pointer leads into the record and is good only
// as long as the record is.
const boost::any* Field(const krocore::logging::LogMessage& record, const char* key) {
    for (const auto& entry : record.data)
        if (std::strcmp(entry.key, key) == 0 && !entry.value.empty()) return &entry.value;
    return nullptr;
}

}  // namespace

int64_t IntField(const krocore::logging::LogMessage& record, const char* key) {
    const boost::any* value = Field(record, key);
    // The type is compared first, so a field of another type gives 0 and does not throw. A missing
    // field gives 0 as well, so a 0 alone does not prove that it was there.
    return value && value->type() == typeid(int64_t) ? boost::any_cast<int64_t>(*value) : 0;
}

std::string TextField(const krocore::logging::LogMessage& record, const char* key) {
    const boost::any* value = Field(record, key);
    if (!value || value->type() != typeid(krocore::UTF8String)) return std::string();
    const auto& text = boost::any_cast<const krocore::UTF8String&>(*value);
    return std::string(text.data(), text.size());
}

}  // namespace storetest
