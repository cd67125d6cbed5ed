// `tandrels-hub verify`: a clean store passes; each kind of damage is listed
// as a problem with status 1, and the store is not changed by looking.
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hubtool/SupportFixture.h"
#include "support/ChildProcess.h"
#include "support/LockHolder.h"

namespace {

using namespace hubtool;
using testsupport::ObjectDatabase;
using testsupport::ProcessResult;

// Runs `sql` on the project's object database, as a damaging hand would.
void Damage(const fs::path& project, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(ObjectDatabase(project).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    const int changed = sqlite3_changes(db);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
    ASSERT_GT(changed, 0) << "no row matched: " << sql;
}

// The media sub-tree and the properties blob, found by what they hold.
const char kMediaTree[] = "type = 2 AND instr(data, 'clip-0001.json') > 0";
const char kProperties[] = "type = 3 AND instr(data, '\"commitId\"') > 0";

struct DamageCase {
    const char* what;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> problems;  // each must be listed
};

TEST(Verify, CleanStorePassesAndEachDamageIsListed) {
    const std::vector<DamageCase> cases = {
        {"clean", [](const fs::path&) {}, {}},
        {"a flipped byte in a body",
         [](const fs::path& p) {
             Damage(p, std::string("UPDATE objects SET data = CAST(replace(CAST(data AS TEXT), '\"name\"', '\"nbme\"') "
                                   "AS BLOB) WHERE ") + kProperties);
         },
         {"its content hashes to ", "cannot be read"}},
        {"a wrong size", [](const fs::path& p) { Damage(p, std::string("UPDATE objects SET size = size + 1 WHERE ") + kMediaTree); },
         {"its size column says "}},
        {"an object reachable from production missing",
         [](const fs::path& p) { Damage(p, std::string("DELETE FROM objects WHERE ") + kMediaTree); },
         {", reachable from refs/heads/production, is missing"}},
        {"a truncated file",
         [](const fs::path& p) { fs::resize_file(ObjectDatabase(p), fs::file_size(ObjectDatabase(p)) / 2); },
         {"database disk image is malformed"}},
        {"HEAD leading nowhere",
         [](const fs::path& p) { testsupport::WriteFileBytes(p / "git" / "HEAD", "ref: refs/heads/nowhere\n"); },
         {"HEAD does not resolve: "}},
        {"properties that are not JSON",
         [](const fs::path& p) {
             // A blob whose id matches its new body: only the decoding can fail.
             const fs::path text = p.parent_path() / "not-json";
             testsupport::WriteFileBytes(text, "{\"name\":");
             fs::remove_all(p);
             testsupport::MakeProject(p, {"--properties-file", text.string(), "--history", "30"});
         },
         {"the properties of HEAD are not JSON"}},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir temp;
        const fs::path project = temp.Path() / "Project.kv2";
        // Enough history that the database has many pages to cut.
        testsupport::MakeProject(project, {"--history", "30", "--history-bytes", "2000"});
        c.damage(project);
        const auto before = testsupport::Snapshot(project);
        const ProcessResult result = testsupport::RunProcess({testsupport::HubBinary(), "verify", project.string()});
        EXPECT_EQ(testsupport::Snapshot(project), before);
        if (c.problems.empty()) {
            EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
            EXPECT_EQ(result.out.find("problem:"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("object table: 97 rows read; integrity, ids and sizes all match"),
                      std::string::npos)
                << result.out;
            EXPECT_NE(result.out.find("reachable: 97 objects from 1 reference(s)"), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("\nclean\n"), std::string::npos) << result.out;
            continue;
        }
        EXPECT_EQ(result.exitStatus, 1) << result.out << result.err;
        for (const std::string& problem : c.problems)
            EXPECT_NE(result.out.find(problem), std::string::npos) << "missing \"" << problem << "\" in:\n" << result.out;
        EXPECT_NE(result.out.find(" problem(s)\n"), std::string::npos) << result.out;
    }
}

TEST(Verify, ALockedStoreIsReportedAsLocked) {
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "Project.kv2";
    testsupport::MakeProject(project);
    testsupport::SQLiteLockHolder lock(ObjectDatabase(project), "BEGIN EXCLUSIVE");
    ASSERT_TRUE(lock.Held());
    const ProcessResult result = testsupport::RunProcess({testsupport::HubBinary(), "verify", project.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.out.find("problem: store is locked by another process"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("damaged"), std::string::npos) << result.out;
}

// A writer killed inside its write transaction, after SQLite spilled changed
// pages into the database file: the journal beside it holds the pages as they
// were. The rows it changed are overwritten with noise, so a check that read
// the file without rolling the journal back would find them damaged.
void KillWriterMidTransaction(const fs::path& project) {
    testsupport::ChildProcess shell({testsupport::Sqlite3Program(), "-bail", ObjectDatabase(project).string()}, {},
                                    "PRAGMA cache_size=1;\nBEGIN IMMEDIATE;\n"
                                    "UPDATE objects SET data = randomblob(length(data));\nSELECT 'spilled';\n",
                                    true);
    ASSERT_TRUE(shell.WaitFor(testsupport::ChildProcess::Stream::kOut, "spilled", std::chrono::seconds(20)))
        << shell.Err();
    ASSERT_TRUE(shell.Kill());
    ASSERT_TRUE(fs::exists(ObjectDatabase(project).string() + "-journal"));
}

TEST(Verify, AStoreWithAnInterruptedWriteIsCheckedAsItsNextWriterFindsIt) {
    testsupport::TempDir temp;
    const fs::path project = temp.Path() / "Project.kv2";
    testsupport::MakeProject(project, {"--history", "30", "--history-bytes", "2000"});
    ASSERT_NO_FATAL_FAILURE(KillWriterMidTransaction(project));
    const auto before = testsupport::Snapshot(project);

    const ProcessResult result = testsupport::RunProcess({testsupport::HubBinary(), "verify", project.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("the store holds an interrupted write that will be rolled back the next time it is "
                              "opened for writing"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("object table: 97 rows read; integrity, ids and sizes all match"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nclean\n"), std::string::npos) << result.out;
    // The store and its journal, byte for byte; the copy is gone.
    EXPECT_EQ(testsupport::Snapshot(project), before);
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("tandrels-verify-", 0), std::string::npos) << entry.path();
}

}  // namespace
