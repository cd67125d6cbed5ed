// Two runs (or three) on one hub, as a user who starts the tool twice. Timed races: the
// second start comes at a few offsets from the first (at once, once the first
// has begun a project, a little later); when both have ended every project
// must be recovered exactly once (support/Healed.h, with no third run), and at most
// one of the two may have recovered anything (a run that finds the hub taken
// says so and recovers nothing). And without timing: a second run while the
// first waits at its question must say that another run is working on the
// hub and change nothing. And three instances started together on a bigger
// hub, then a last run: every project recovered exactly once.
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crash/Harness.h"
#include "support/ChildProcess.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using testsupport::ChildProcess;

// The line of a run that finds the hub taken (the tool's own words).
const char* const kAnotherRun = "Another run of this tool is working on ";

TEST(TwoRuns, EachProjectIsRecoveredOnceAndTheSecondRunSaysSo) {
    testsupport::TempDir work;
    const fs::path templateHome = work.Path() / "template";
    fs::create_directories(HubOf(templateHome));
    const auto made = testsupport::RunProcess({testsupport::HubBinary(), "make-hub", HubOf(templateHome).string(),
                                               "--projects", "12", "--beta-every", "4", "--deleted", "--time",
                                               testsupport::kOct4, "--version-text", "{\"dataModel\":\"1.5\"}"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    HubBefore before;
    std::string error;
    ASSERT_TRUE(testsupport::SnapshotHub(HubOf(templateHome), before, error)) << error;

    struct Race {
        const char* name;
        bool afterFirstProject;
        int delayMs;
    };
    const Race races[] = {{"both at once", false, 0},
                          {"the second once the first began a project", true, 0},
                          {"the second 30 ms after the first began a project", true, 30}};
    std::vector<std::string> failures;
    int good = 0;
    for (const Race& race : races) {
        const fs::path home = work.Path() / ("race-" + std::to_string(&race - races));
        CopyTree(templateHome, home);
        ChildProcess first({ToolUnderTest()}, ToolEnvironment(home), kAnswers);
        if (race.afterFirstProject) first.WaitFor(ChildProcess::Stream::kErr, "Recovering: ", std::chrono::seconds(30));
        std::this_thread::sleep_for(std::chrono::milliseconds(race.delayMs));
        ChildProcess second({ToolUnderTest()}, ToolEnvironment(home), kAnswers);
        std::vector<std::string> problems;
        if (!first.Wait(std::chrono::minutes(2)) || !second.Wait(std::chrono::minutes(2)))
            problems.push_back("a run did not end");
        const bool firstRefused = first.Err().find(kAnotherRun) != std::string::npos;
        const bool secondRefused = second.Err().find(kAnotherRun) != std::string::npos;
        const bool firstWalked = first.Err().find("Recovering: ") != std::string::npos;
        const bool secondWalked = second.Err().find("Recovering: ") != std::string::npos;
        if (firstWalked && secondWalked) problems.push_back("both runs recovered projects");
        if ((firstRefused && firstWalked) || (secondRefused && secondWalked))
            problems.push_back("the run that found the hub taken recovered projects too");
        if (firstRefused && secondRefused) problems.push_back("both runs found the hub taken");
        const auto notHealed = testsupport::HealProblems(HubOf(home), before);
        problems.insert(problems.end(), notHealed.begin(), notHealed.end());
        if (problems.empty()) {
            ++good;
            fs::remove_all(home);
        } else {
            failures.push_back(std::string(race.name) + " (hub kept in " + HubOf(home).string() + "):\n" +
                               Joined(problems, "    ") + "  first run said:\n" + first.Err() +
                               "  second run said:\n" + second.Err());
        }
    }

    // The first run waits at its second question, holding the hub: the
    // second must refuse at once and leave every byte as it was.
    {
        const fs::path home = work.Path() / "waiting";
        CopyTree(templateHome, home);
        std::vector<std::string> problems;
        ChildProcess first({ToolUnderTest()}, ToolEnvironment(home), "no\n", true);
        if (!first.WaitFor(ChildProcess::Stream::kErr, "Recover all?", std::chrono::seconds(30)))
            problems.push_back("the first run did not reach its second question");
        const auto hubBefore = testsupport::Snapshot(HubOf(home));
        const auto second = testsupport::RunProcess({ToolUnderTest()}, kAnswers, ToolEnvironment(home),
                                                    std::chrono::minutes(1));
        if (second.err.find(kAnotherRun) == std::string::npos)
            problems.push_back(std::string("the second run did not say \"") + kAnotherRun + "\"");
        if (testsupport::Snapshot(HubOf(home)) != hubBefore) problems.push_back("the second run changed the hub");
        first.Wait(std::chrono::minutes(1));  // its input ends: it quits
        RunToEnd(home, problems);
        const auto notHealed = testsupport::HealProblems(HubOf(home), before);
        problems.insert(problems.end(), notHealed.begin(), notHealed.end());
        if (problems.empty()) {
            ++good;
            fs::remove_all(home);
        } else {
            failures.push_back("a second run while the first waits at its question (hub kept in " +
                               HubOf(home).string() + "):\n" + Joined(problems, "    ") + "  second run said:\n" +
                               second.err);
        }
    }
    std::cout << "two runs: " << good << " of " << std::size(races) + 1 << " cases recovered every project once"
              << std::endl;
    EXPECT_TRUE(failures.empty()) << Joined(failures, "");
}

// Three instances started together on one hub of 24 projects, then one more
// run: no project recovered twice, none lost, none left half-done.
TEST(TwoRuns, ThreeInstancesAtOnceThenOneMoreRecoverEachProjectOnce) {
    testsupport::TempDir work;
    const fs::path home = work.Path() / "three";
    fs::create_directories(HubOf(home));
    const auto made = testsupport::RunProcess({testsupport::HubBinary(), "make-hub", HubOf(home).string(), "--projects",
                                               "24", "--beta-every", "4", "--deleted", "--time", testsupport::kOct4});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    HubBefore before;
    std::string error;
    ASSERT_TRUE(testsupport::SnapshotHub(HubOf(home), before, error)) << error;

    std::vector<std::string> problems[3];
    std::vector<std::thread> instances;
    for (int i = 0; i < 3; ++i) instances.emplace_back([&, i] { RunToEnd(home, problems[i]); });
    for (std::thread& instance : instances) instance.join();
    for (const auto& found : problems) EXPECT_EQ(found, std::vector<std::string>());
    std::vector<std::string> last;
    RunToEnd(home, last);
    EXPECT_EQ(last, std::vector<std::string>());
    EXPECT_EQ(testsupport::HealProblems(HubOf(home), before), std::vector<std::string>());
    for (const auto& p : before.projects) {
        const fs::path project = HubOf(home) / (p.beta ? p.folder + "2" : p.folder);
        testsupport::ExpectFsck(project, work.Path() / ("export-" + p.folder));
    }
}

}  // namespace
