// A hub interrupted by the Linux program, healed by the Windows one: the
// Linux tool is killed (strace's fault injection) before a few of its renames,
// the hub is copied into the Wine user's Documents folder, and the Windows
// build of the tool, run once under Wine, must heal it (support/Healed.h). Runs
// when TANDRELS_CRASH_WINDOWS_EXE names the Windows tool and
// TANDRELS_CRASH_WINE_PREFIX its Wine prefix (tests/CMakeLists.txt's
// crash.WindowsToolHealsUnderWine sets both; scripts/test builds the program).
#include <cstdlib>
#include <iostream>

#include <gtest/gtest.h>

#include "crash/CleanRun.h"
#include "crash/Harness.h"
#include "crash/MutatingCalls.h"
#include "crash/SyscallTrace.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The Wine user's Documents folder in the prefix.
bool WineDocuments(const fs::path& prefix, fs::path& documents) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(prefix / "drive_c" / "users", ec)) {
        if (entry.path().filename() != "Public" && fs::exists(entry.path() / "Documents")) {
            documents = fs::canonical(entry.path() / "Documents");
            return true;
        }
    }
    return false;
}

TEST(WineHeals, AHubInterruptedByTheLinuxToolIsHealedByTheWindowsOne) {
    const char* exe = Variable("TANDRELS_CRASH_WINDOWS_EXE");
    const char* prefix = Variable("TANDRELS_CRASH_WINE_PREFIX");
    if (!exe || !prefix)
        GTEST_SKIP() << "no Windows build of the tool named (TANDRELS_CRASH_WINDOWS_EXE, TANDRELS_CRASH_WINE_PREFIX)";
    fs::path documents;
    ASSERT_TRUE(WineDocuments(prefix, documents)) << "no Wine user with a Documents folder in " << prefix;
    const fs::path wineHub = documents / "Tandrels Local Hub";

    testsupport::TempDir work;
    CleanRun run;
    ASSERT_NO_FATAL_FAILURE(TraceCleanRun(work.Path(), run));
    const auto& [templateHome, recordHome, record, before, calls] = run;
    std::string error;
    const fs::path root = fs::canonical(recordHome);
    // The renames are where a run leaves a project half-done: killed before
    // the first of each kind (sync state set aside, the branch's value put in
    // place as its lock, the branch moved, the beta folder renamed).
    const std::vector<std::string> kinds = {"/pre_recovery_sync.sqlite3", "/pre_recovery_deleted",
                                            "/refs/heads/production.lock", "/refs/heads/production", ".kv2"};
    std::vector<TracedCall> points;
    for (const std::string& kind : kinds)
        if (const TracedCall* point = FirstRenameTo(calls, root, kind)) points.push_back(*point);
    ASSERT_EQ(points.size(), kinds.size()) << "the recording lacks a rename of each kind";

    int healed = 0;
    std::vector<std::string> failures;
    for (size_t index = 0; index < points.size(); ++index) {
        const TracedCall& point = points[index];
        const std::string label = "killed before " + Described(point, root);
        const fs::path home = work.Path() / ("point-" + std::to_string(index + 1));
        CopyTree(templateHome, home);
        std::vector<std::string> problems;
        const auto killed = RunKilledBefore(point, {ToolUnderTest()}, ToolEnvironment(home), kAnswers);
        if (killed.exitStatus != 128 + 9)
            problems.push_back("the Linux run was not killed there (status " + std::to_string(killed.exitStatus) + ")");

        fs::remove_all(wineHub);
        CopyTree(HubOf(home), wineHub);
        const auto run = testsupport::RunProcess({TANDRELS_WINE_RUN_PROGRAM, exe}, kAnswers,
                                                 {{"WINEPREFIX", prefix}}, std::chrono::minutes(3));
        if (run.exitStatus != 0)
            problems.push_back("the Windows run ended with status " + std::to_string(run.exitStatus) + ":\n" + run.err);
        const auto notHealed = testsupport::HealProblems(wineHub, before);
        problems.insert(problems.end(), notHealed.begin(), notHealed.end());
        if (problems.empty()) {
            ++healed;
            fs::remove_all(home);
        } else {
            // The Wine hub is shared by every run: keep this one's beside the test's.
            const fs::path kept = work.Path() / ("wine-hub-" + std::to_string(index + 1));
            CopyTree(wineHub, kept);
            failures.push_back(label + " (hub kept in " + kept.string() + "):\n" + Joined(problems, "    "));
        }
        fs::remove_all(wineHub);
    }
    std::cout << "under Wine: " << healed << " of " << points.size() << " hubs interrupted by the Linux program healed"
              << std::endl;
    EXPECT_TRUE(failures.empty()) << Joined(failures, "");
}

}  // namespace
