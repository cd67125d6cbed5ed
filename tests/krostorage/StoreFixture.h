// Shared pieces of the storage layer's tests: a fixture that starts the layer,
// makes a store in a temporary folder and captures the layer's reports, and
// helpers that write and read commits through the layer's own calls.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "krocore/logging/LogMessage.h"
#include "krostorage/Git.h"
#include "support/OidText.h"
#include "support/TestSupport.h"

namespace storetest {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path GitFolder() const { return mTemp.Path() / "project.kv2" / "git"; }
    std::filesystem::path DatabasePath() const { return GitFolder() / krostorage::git::kObjectDatabaseName; }
    krostorage::git::RepoPtr Create();
    krostorage::git::RepoPtr Open();

    // Reports of category "krostorage" captured since SetUp.
    std::vector<boost::shared_ptr<krocore::logging::LogMessage>> StorageReports() const;

    testsupport::TempDir mTemp;
    std::vector<boost::shared_ptr<krocore::logging::LogMessage>> mReports;
};

boost::shared_ptr<const krocore::utility::RecycledMemory> Payload(const std::string& bytes);
krocore::utility::ImmutableString Name(const char* text);

// The head tree with `entries` set, written; all-zero id on failure.
git_oid WriteTreeWith(const krostorage::git::RepoPtr& repo, const std::map<std::string, std::string>& entries);
krostorage::git::TreePtr LookupTree(const krostorage::git::RepoPtr& repo, const git_oid& id);
// A commit of the head tree with `entries` set, on "production"; empty on failure.
krostorage::git::CommitPtr CommitEntries(const krostorage::git::RepoPtr& repo, const std::map<std::string, std::string>& entries,
                        const char* message = "test commit");
// The bytes of `name` in `commit`'s tree; `found` false when absent.
std::string EntryText(const krostorage::git::RepoPtr& repo, const krostorage::git::CommitPtr& commit, const char* name, bool* found = nullptr);
// The id `name` resolves to, as hex; empty when it does not resolve.
std::string ResolvedId(const krostorage::git::RepoPtr& repo, const char* name);
bool HasObject(const krostorage::git::RepoPtr& repo, const git_oid& id);

// A second connection to a database, as another process would hold it.
class OtherConnection {
public:
    explicit OtherConnection(const std::filesystem::path& file);
    ~OtherConnection();
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    void Execute(const char* sql);
    int64_t ObjectCount();

private:
    sqlite3* mDb = nullptr;
};

// The field `key` of a report as an integer (0 when absent or not one) or as text.
int64_t IntField(const krocore::logging::LogMessage& record, const char* key);
std::string TextField(const krocore::logging::LogMessage& record, const char* key);

}  // namespace storetest
