// What one command leaves cut short, another goes on from: the recovery tool
// killed just before it renames "production.lock" onto "production", the
// store then damaged, salvaged, and recovered by the tool; and a set-aside
// folder whose branch lock is a symbolic link nobody's move made, which every
// command leaves alone with a line that says so.
#include <fstream>

#include <gtest/gtest.h>

#include "crash/Harness.h"
#include "crash/MutatingCalls.h"
#include "crash/SyscallTrace.h"
#include "salvage/SalvageFixture.h"
#include "support/HubFixture.h"
#include "support/TestPlatform.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using testsupport::ProcessResult;

ProcessResult Hub(const fs::path& home, const std::vector<std::string>& args) {
    std::vector<std::string> argv{testsupport::HubBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(argv, "", ToolEnvironment(home));
}

ProcessResult Tool(const fs::path& home) {
    return testsupport::RunProcess({ToolUnderTest()}, kAnswers, ToolEnvironment(home), std::chrono::minutes(2));
}

// The damage: pages in the middle of the store (the recovery commit
// survives), or its last pages, where the newest objects are (it is lost).
class ToolKilledThenDamaged : public ::testing::TestWithParam<bool> {};

TEST_P(ToolKilledThenDamaged, IsSalvagedThenRecoveredOnce) {
    const bool lastPages = GetParam();
    testsupport::TempDir work;
    const fs::path home = work.Path() / "home";
    const fs::path project = HubOf(home) / "Spot.kv2";
    testsupport::MakeProject(project, {"--name", "Spot", "--history", "60", "--history-bytes", "600"});

    // Where the tool renames the lock onto the branch, from a recorded run.
    const fs::path recordHome = work.Path() / "recorded";
    CopyTree(home, recordHome);
    const fs::path record = work.Path() / "run.strace";
    ASSERT_EQ(RunTraced({ToolUnderTest()}, ToolEnvironment(recordHome), kAnswers, kRecordedCalls, record).exitStatus, 0);
    std::vector<TracedCall> calls;
    std::string error;
    ASSERT_TRUE(ReadTrace(record, calls, error)) << error;
    const TracedCall* lastRename = nullptr;
    for (const TracedCall& call : calls)
        if (call.name.rfind("rename", 0) == 0 && Described(call, recordHome).find("production.lock") != std::string::npos)
            lastRename = &call;
    ASSERT_NE(lastRename, nullptr) << "the run renamed no production.lock";

    const ProcessResult killed = testsupport::RunProcess(
        {StraceProgram(), "-f", "-qq", "-o", "/dev/null", "-e",
         "inject=" + lastRename->name + ":signal=SIGKILL:when=" + std::to_string(lastRename->ordinal), "--",
         ToolUnderTest()},
        kAnswers, TracedEnvironment(ToolEnvironment(home)), std::chrono::minutes(2));
    ASSERT_EQ(killed.exitStatus, 128 + 9) << killed.err;
    ASSERT_TRUE(fs::exists(project / "git" / "refs" / "heads" / "production.lock"));

    const fs::path database = project / "git" / "odb.sqlite3";
    const uint32_t pageSize = salvagetest::PageSize(database);
    const uint32_t pages = static_cast<uint32_t>(fs::file_size(database) / pageSize);
    salvagetest::OverwritePages(database, lastPages ? pages - 1 : 12, 2, pageSize, false);
    const ProcessResult salvaged = Hub(home, {"salvage", project.string()});
    EXPECT_EQ(salvaged.exitStatus, 0) << salvaged.out << salvaged.err;
    const ProcessResult recovered = Tool(home);
    EXPECT_EQ(recovered.exitStatus, 0) << recovered.err;

    // Recovered once, readable, nothing half-done left.
    const ProcessResult verify = Hub(home, {"verify", project.string()});
    EXPECT_EQ(verify.exitStatus, 0) << verify.out << verify.err;
    EXPECT_TRUE(fs::exists(project / "pre_recovery_sync.sqlite3"));
    EXPECT_FALSE(fs::exists(project / "sync.sqlite3"));
    EXPECT_FALSE(fs::exists(project / "git" / "refs" / "heads" / "production.lock"));
    const ProcessResult status = Hub(home, {"status", HubOf(home).string()});
    // Recovered with the upgrade answer yes from a current folder that had no
    // version file: its record says it was no beta folder.
    EXPECT_EQ(status.out.rfind("Spot.kv2: recovered, \"Spot (Recovered ", 0), 0u) << status.out << "\n"
                                                                              << salvaged.out << recovered.err;
    // A run more changes nothing and says nothing of the project.
    const ProcessResult again = Tool(home);
    EXPECT_EQ(again.err.find("Spot"), std::string::npos) << again.err;
}

INSTANTIATE_TEST_SUITE_P(CrossCommand, ToolKilledThenDamaged, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "LastPages" : "MiddlePages");
                         });

TEST(CrossCommand, ALockThatIsALinkOnASetAsideFolderIsLeftAloneWithALine) {
    if (!testsupport::PlatformMakesSymlinks()) GTEST_SKIP() << "no symbolic links here";
    testsupport::TempDir work;
    const fs::path home = work.Path() / "home";
    const fs::path project = HubOf(home) / "Spot.kv2";
    testsupport::MakeProject(project, {"--name", "Spot"});
    fs::rename(project / "sync.sqlite3", project / "pre_recovery_sync.sqlite3");
    const fs::path lock = project / "git" / "refs" / "heads" / "production.lock";
    fs::create_symlink("elsewhere", lock);

    const ProcessResult run = Tool(home);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("    Left alone (git/refs/heads/production.lock was not made by this tool"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(lock)));
    EXPECT_TRUE(fs::exists(project / "pre_recovery_sync.sqlite3"));
    const ProcessResult status = Hub(home, {"status", HubOf(home).string()});
    EXPECT_NE(status.out.find("production.lock was not made by the tool"), std::string::npos) << status.out;
}

}  // namespace
