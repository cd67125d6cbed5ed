// A graceful stop and one run per hub. A signal while the tool waits for an
// answer ends it at once with nothing changed; a signal during the walk lets
// it finish the project it is on and stop before the next; either way it says
// how many it recovered, that running it again goes on, and ends with 128 +
// the signal's number. A second run while one works on the hub changes
// nothing; the lock goes with a killed run.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crash/Harness.h"
#include "support/ConsoleTexts.h"
#include "support/Healed.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"
#include "support/ToolHome.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using namespace testsupport;
using std::chrono::seconds;

// The tool's stop lines, after the count.
std::string Stopped(int count, const std::string& cause) {
    return "\nRecovered " + std::to_string(count) + " Tandrels.\n\nStopped by " + cause +
           ". Run the tool again to go on with the projects left.\n";
}

const char* const kAppsPrompt = "Are any of these apps still running? (Yes/No): ";
const char* const kProjectPrompt = "Recover? (Yes/No/Quit): ";

void MakeHub(const ToolHome& home, int projects) {
    const ProcessResult made = RunProcess({HubBinary(), "make-hub", home.Hub().string(), "--projects",
                                           std::to_string(projects), "--beta-every", "3", "--deleted", "--time", kOct4});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
}

struct QuestionCase {
    const char* name;
    int signal;
    const char* cause;
    const char* answers;  // given before the question the signal finds waiting
    const char* prompt;   // that question
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class StopAtQuestion : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(StopAtQuestion, EndsAtOnceWithNothingChanged) {
    const QuestionCase& c = GetParam();
    ToolHome home;
    ASSERT_NO_FATAL_FAILURE(MakeHub(home, 2));
    const auto before = Snapshot(home.Hub());

    ChildProcess tool({RecoveryBinary()}, home.Environment(), c.answers, true);
    ASSERT_TRUE(tool.WaitFor(ChildProcess::Stream::kErr, c.prompt, seconds(20))) << tool.Err();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(tool.Signal(c.signal));
    ASSERT_TRUE(tool.Wait(seconds(5))) << "still waiting for its answer: " << tool.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, seconds(2));
    EXPECT_EQ(tool.ExitStatus(), 128 + c.signal) << tool.Err();
    const std::string err = tool.Err();
    const std::string tail = std::string(c.prompt) + Stopped(0, c.cause);
    EXPECT_TRUE(err.size() >= tail.size() && err.compare(err.size() - tail.size(), tail.size(), tail) == 0) << err;
    ExpectNoSanitizerReport(err);
    EXPECT_EQ(Snapshot(home.Hub()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopAtQuestion,
    ::testing::Values(QuestionCase{"CtrlCAtTheFirstQuestion", SIGINT, "Ctrl+C (SIGINT)", "", kAppsPrompt},
                      QuestionCase{"TerminalClosedAtTheFirstQuestion", SIGHUP, "the terminal closing (SIGHUP)", "",
                                   kAppsPrompt},
                      QuestionCase{"SigtermAtAProjectsQuestion", SIGTERM, "SIGTERM", "no\nno\nno\n", kProjectPrompt}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

// Sent the moment a project's recovery begins: that project is finished, no
// other is begun, and the next run recovers the rest.
TEST(StopDuringTheWalk, SigtermFinishesTheProjectItIsOnThenStops) {
    ToolHome home;
    const int kProjects = 12;
    ASSERT_NO_FATAL_FAILURE(MakeHub(home, kProjects));
    std::vector<fs::path> projects;
    for (const auto& entry : fs::directory_iterator(home.Hub())) projects.push_back(entry.path());
    std::sort(projects.begin(), projects.end());
    HubBefore before;
    std::string error;
    ASSERT_TRUE(SnapshotHub(home.Hub(), before, error)) << error;

    ChildProcess tool({RecoveryBinary()}, home.Environment(), kRecoverAll);
    ASSERT_TRUE(tool.WaitFor(ChildProcess::Stream::kErr, "Recovering: ", seconds(20))) << tool.Err();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(tool.Signal(SIGTERM)) << "ended before the signal: " << tool.Err();
    ASSERT_TRUE(tool.Wait(seconds(10))) << tool.Err();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, seconds(3));
    EXPECT_EQ(tool.ExitStatus(), 128 + SIGTERM) << tool.Err();

    const std::string walk = AfterBanner(tool.Err());
    int begun = 0;
    for (size_t at = walk.find("Recovering: "); at != std::string::npos; at = walk.find("Recovering: ", at + 1)) ++begun;
    ASSERT_GE(begun, 1);
    EXPECT_LT(begun, kProjects) << "the signal did not stop the walk";
    EXPECT_NE(walk.find(Stopped(begun, "SIGTERM")), std::string::npos) << walk;

    // Every project begun is recovered; the others are as they were.
    int recovered = 0;
    for (const ProjectBefore& project : before.projects) {
        const ProjectFound found = CheckProject(home.Hub(), project, Expectation::UntouchedOrRecovered(false));
        EXPECT_EQ(found.problems, std::vector<std::string>());
        if (found.found == Found::Recovered) ++recovered;
    }
    EXPECT_EQ(recovered, begun);

    const ProcessResult rest = home.Run(kRecoverAll);
    EXPECT_NE(AfterBanner(rest.err).find(Summary(kProjects - begun)), std::string::npos) << rest.err;
}

TEST(HubLock, ASecondRunChangesNothingAndAKilledRunLeavesNoLock) {
    ToolHome home;
    ASSERT_NO_FATAL_FAILURE(MakeHub(home, 3));
    const auto before = Snapshot(home.Hub());

    // The first run waits at its first question, holding the hub.
    ChildProcess first({RecoveryBinary()}, home.Environment(), "", true);
    ASSERT_TRUE(first.WaitFor(ChildProcess::Stream::kErr, kAppsPrompt, seconds(20))) << first.Err();

    const ProcessResult second = home.Run(kRecoverAll);
    EXPECT_EQ(AfterBanner(second.err), "\nAnother run of this tool is working on " + home.Shown(home.Hub()) +
                                           ".\n    Nothing was changed. Run the tool again once that run has ended.\n" +
                                           Summary(0));
    // Nothing changed, and the lock made no entry in the hub.
    EXPECT_EQ(Snapshot(home.Hub()), before);

    // Killed, it holds nothing: the next run recovers every project.
    ASSERT_TRUE(first.Kill());
    const ProcessResult third = home.Run(kRecoverAll);
    EXPECT_EQ(AfterBanner(third.err).find("Another run"), std::string::npos) << third.err;
    EXPECT_NE(third.err.find(Summary(3)), std::string::npos) << third.err;
}

}  // namespace
