// Every kill point: the tool is run on the four-project hub under strace's
// fault injection, killed with SIGKILL just before one of its calls that
// change the hub (every write, create, rename, removal, truncation and sync
// below the home folder, as one recording of a clean run lists them), and then
// run once more to its end. After that run every project must be healed (see
// support/Healed.h). The test command tries a spread sample of the points;
// TANDRELS_CRASH_POINTS=all (bench/crash/sweep) tries every one.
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
using testsupport::ProcessResult;

const size_t kSampledPoints = 24;

TEST(KillPoints, EachKilledRunIsHealedByTheNextRun) {
    // One clean run, recorded: the list of points.
    testsupport::TempDir work;
    CleanRun run;
    ASSERT_NO_FATAL_FAILURE(TraceCleanRun(work.Path(), run));
    const auto& [templateHome, recordHome, record, before, calls] = run;
    std::string error;
    const int toolPid = calls.front().pid;
    const fs::path root = fs::canonical(recordHome);
    std::vector<TracedCall> points;
    for (const TracedCall& call : calls) {
        // Fault injection counts per process: the tool runs as one.
        ASSERT_EQ(call.pid, toolPid) << "the tool started another process; its calls cannot be aimed at";
        if (ChangesBelow(call, root)) points.push_back(call);
    }
    ASSERT_GT(points.size(), 40u) << "too few points to be a recording of four recoveries";

    const std::vector<size_t> sample = SpreadSample(points.size(), kSampledPoints);
    size_t reached = 0, healed = 0;
    std::vector<std::string> failures;
    for (size_t index : sample) {
        const TracedCall& point = points[index];
        const std::string label = "point " + std::to_string(index + 1) + " of " + std::to_string(points.size()) +
                                  ", before " + Described(point, root);
        const fs::path home = work.Path() / ("point-" + std::to_string(index + 1));
        CopyTree(templateHome, home);
        const ProcessResult killed =
            RunKilledBefore(point, {ToolUnderTest()}, ToolEnvironment(home), kAnswers);
        std::vector<std::string> problems;
        if (killed.exitStatus == 128 + 9) {
            ++reached;
        } else {
            problems.push_back("the run was not killed there (status " + std::to_string(killed.exitStatus) +
                               "): the calls differ from the recording");
        }
        RunToEnd(home, problems);
        const auto notHealed = testsupport::HealProblems(HubOf(home), before);
        problems.insert(problems.end(), notHealed.begin(), notHealed.end());
        if (problems.empty()) {
            ++healed;
            fs::remove_all(home);
        } else {
            failures.push_back(label + " (hub kept in " + HubOf(home).string() + "):\n" + Joined(problems, "    "));
        }
    }
    std::cout << "kill points: " << healed << " healed of " << sample.size() << " tried (" << reached
              << " reached; " << points.size() << " points in all)" << std::endl;
    RecordProperty("healed", std::to_string(healed));
    RecordProperty("tried", std::to_string(sample.size()));
    EXPECT_TRUE(failures.empty()) << failures.size() << " points not healed:\n" << Joined(failures, "");
}

}  // namespace
