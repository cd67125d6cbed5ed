// Two runs started at once on one hub, as a user who starts the tool twice:
// the second start comes at a few offsets from the first (at once, once the
// first has begun a project, a little later). When both have ended, every
// project must be recovered exactly once (HealCheck.h, with no third run),
// and one of the two must have said that another run is working on the hub
// and recovered nothing.
#include <chrono>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "crash/HealCheck.h"
#include "support/ChildProcess.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using testsupport::ChildProcess;

// The line of a run that finds the hub taken (the tool's own words).
const char* const kAnotherRun = "another run";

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
    ASSERT_TRUE(RecordHub(HubOf(templateHome), before, error)) << error;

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
        if (firstRefused == secondRefused)
            problems.push_back(std::string(firstRefused ? "both runs" : "neither run") + " said \"" + kAnotherRun + "\"");
        const ChildProcess& refused = firstRefused ? first : second;
        if ((firstRefused || secondRefused) && refused.Err().find("Recovering: ") != std::string::npos)
            problems.push_back("the run that found the hub taken recovered projects too");
        const auto notHealed = HealProblems(HubOf(home), before);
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
    std::cout << "two runs: " << good << " of " << std::size(races) << " races recovered every project once" << std::endl;
    EXPECT_TRUE(failures.empty()) << Joined(failures, "");
}

}  // namespace
