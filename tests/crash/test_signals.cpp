// Signals at random moments: SIGINT (Ctrl+C), SIGTERM and SIGHUP (a closed
// terminal) sent to the tool while it recovers a hub, at a moment drawn from
// a seeded generator (TANDRELS_CRASH_SEED repeats another), then one more run.
// When the first run ends no project may be half-done (the tool finishes the
// project it is on), it must end within a few seconds of the signal, and the
// next run must heal the hub.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "crash/Harness.h"
#include "crash/RunningTool.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;
using Clock = std::chrono::steady_clock;

const int kRoundsPerSignal = 5;

// The tool's words, once a signal stopped it, that running it again goes on.
const char* const kRunAgain = "Run the tool again";

bool MakeHub(const fs::path& hub, std::string& error) {
    const auto made = testsupport::RunProcess({testsupport::HubBinary(), "make-hub", hub.string(), "--projects", "8",
                                               "--beta-every", "3", "--deleted", "--time", testsupport::kOct4,
                                               "--version-text", "{\"dataModel\":\"1.5\"}"});
    if (made.exitStatus != 0) error = made.err;
    return made.exitStatus == 0;
}

TEST(Signals, EachSignalLeavesNothingHalfDoneAndTheNextRunHeals) {
    const unsigned seed = Seed();
    std::cout << "signal test seed: " << seed << " (TANDRELS_CRASH_SEED repeats another)" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);

    testsupport::TempDir work;
    const fs::path templateHome = work.Path() / "template";
    fs::create_directories(HubOf(templateHome));
    std::string error;
    ASSERT_TRUE(MakeHub(HubOf(templateHome), error)) << error;
    HubBefore before;
    ASSERT_TRUE(testsupport::SnapshotHub(HubOf(templateHome), before, error)) << error;

    // How long a whole run takes: the signals land anywhere in it. The
    // shortest of three, so that one run slowed by a busy machine does not
    // put the signals after the end of the others.
    int64_t runUs = 0;
    for (int calibration = 0; calibration < 3; ++calibration) {
        const fs::path home = work.Path() / "calibration";
        CopyTree(templateHome, home);
        const auto started = Clock::now();
        std::vector<std::string> problems;
        RunToEnd(home, problems);
        ASSERT_EQ(problems, std::vector<std::string>());
        const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
        runUs = calibration == 0 ? us : std::min(runUs, us);
        fs::remove_all(home);
    }

    struct Sent {
        int signal;
        const char* name;
    };
    const Sent signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    int delivered = 0, healed = 0, tried = 0;
    std::vector<std::string> failures;
    for (const Sent& sent : signals) {
        for (int round = 0; round < kRoundsPerSignal; ++round) {
            ++tried;
            const int64_t delayUs = std::uniform_int_distribution<int64_t>(0, runUs * 9 / 10)(random);
            const std::string label = std::string(sent.name) + " after " + std::to_string(delayUs / 1000) + " ms";
            const fs::path home = work.Path() / (std::string(sent.name) + "-" + std::to_string(round));
            CopyTree(templateHome, home);
            std::vector<std::string> problems;
            RunningTool tool(home, kAnswers);
            if (!tool.Started()) {
                failures.push_back(label + ": the tool did not start");
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            const bool sentIt = tool.Signal(sent.signal);
            const auto signalled = Clock::now();
            if (!tool.Process().Wait(std::chrono::seconds(30))) problems.push_back("still running 30 s after the signal");
            const auto stopMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count();
            const int status = tool.Process().ExitStatus();
            if (sentIt) {
                ++delivered;
                // It finishes the project it is on, which takes well under a second here.
                if (stopMs > 5000) problems.push_back("ended " + std::to_string(stopMs) + " ms after the signal");
                if (status != 0 && status != 128 + sent.signal)
                    problems.push_back("exit status " + std::to_string(status) + ", neither 0 nor 128 + the signal");
                // Stopped by the signal once it began (its banner shows that
                // its handlers are in place): it says what it did and that a
                // run goes on. A signal in the moments of its start-up ends it
                // before it touched anything, which the check below sees.
                if (status == 128 + sent.signal && tool.Err().find("Tandrels Recovery ") != std::string::npos &&
                    (tool.Err().find("\nRecovered ") == std::string::npos ||
                     tool.Err().find(kRunAgain) == std::string::npos))
                    problems.push_back("stopped without saying how many it recovered and \"" + std::string(kRunAgain) +
                                       "\"");
            }
            // Nothing half-done; the stores are verified after the next run.
            testsupport::Expectation settled = testsupport::Expectation::UntouchedOrRecovered();
            settled.verify = false;
            const auto halfDone = testsupport::HealProblems(HubOf(home), before, settled);
            for (const std::string& line : halfDone) problems.push_back("after the signalled run: " + line);
            RunToEnd(home, problems);
            const auto notHealed = testsupport::HealProblems(HubOf(home), before);
            for (const std::string& line : notHealed) problems.push_back("after one more run: " + line);
            if (problems.empty()) {
                ++healed;
                fs::remove_all(home);
            } else {
                failures.push_back(label + " (hub kept in " + HubOf(home).string() + "; the signalled run said:\n" +
                                   tool.Err() + "):\n" + Joined(problems, "    "));
            }
        }
    }
    std::cout << "signals: " << healed << " of " << tried << " runs left nothing half-done and healed (" << delivered
              << " signals delivered while the tool ran)" << std::endl;
    EXPECT_GE(delivered, tried / 2) << "too few signals landed while the tool ran to test anything";
    EXPECT_TRUE(failures.empty()) << failures.size() << " signalled runs not healed:\n" << Joined(failures, "");
}

}  // namespace
