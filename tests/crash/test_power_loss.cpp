// Power loss: one clean run of the tool on the four-project hub is recorded
// with strace, and its calls are replayed onto a model of the hub
// (PowerCut.h says what it keeps and what a cut drops). Just before each call
// that changes the hub, and at the run's end, the state a power cut would
// leave is built in each of the model's two views, and the tool is run once
// more on it to its end: every state must be healed (support/Healed.h). Equal
// states are tried once. The test command tries a spread sample;
// TANDRELS_CRASH_POINTS=all (bench/crash/sweep) tries every state.
#include <iostream>

#include <gtest/gtest.h>

#include "crash/CleanRun.h"
#include "crash/Harness.h"
#include "crash/MutatingCalls.h"
#include "crash/PowerCut.h"
#include "crash/SyscallTrace.h"
#include "support/HubFixture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace crash;

const size_t kSampledStates = 16;

TEST(PowerLoss, EveryStateACutMayLeaveIsHealedByTheNextRun) {
    testsupport::TempDir work;
    CleanRun run;
    ASSERT_NO_FATAL_FAILURE(TraceCleanRun(work.Path(), run));
    const auto& [templateHome, recordHome, record, before, calls] = run;
    std::string error;
    const fs::path root = fs::canonical(HubOf(recordHome));

    // Pass one: the distinct states, in order. The model starts from the
    // template's bytes, rooted where the recorded run found them.
    std::vector<CutState> states;
    {
        PowerCutModel model;
        ASSERT_TRUE(model.Load(HubOf(templateHome), root, error)) << error;
        states = DistinctCutStates(model, calls, root);
        // Followed to the end, the model must hold what the run left, or
        // its states would be of some other run.
        ASSERT_EQ(model.Unfollowed(), std::vector<std::string>()) << "calls the model could not follow";
        const fs::path replayed = work.Path() / "replayed";
        model.Materialize(replayed, Cut::kNoCut);
        ASSERT_EQ(testsupport::Snapshot(replayed), testsupport::Snapshot(root))
            << "the model's hub after the run differs from the real one";
        fs::remove_all(replayed);
    }

    // Pass two: build the sampled states and heal each.
    const std::vector<size_t> sample = SpreadSample(states.size(), kSampledStates);
    PowerCutModel model;
    ASSERT_TRUE(model.Load(HubOf(templateHome), root, error)) << error;
    size_t applied = 0, healed = 0;
    std::vector<std::string> failures;
    for (size_t pick : sample) {
        const CutState& state = states[pick];
        while (applied < state.beforeCall) model.Apply(calls[applied++]);
        const std::string label = "state " + std::to_string(pick + 1) + " of " + std::to_string(states.size()) +
                                  ", a cut " +
                                  (state.beforeCall < calls.size() ? "before " + Described(calls[state.beforeCall], root)
                                                                   : std::string("after the run")) +
                                  ", " + CutName(state.cut);
        const fs::path home = work.Path() / ("state-" + std::to_string(pick + 1));
        model.Materialize(HubOf(home), state.cut);
        std::vector<std::string> problems;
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
    std::cout << "power-loss states: " << healed << " healed of " << sample.size() << " tried (" << states.size()
              << " distinct states in all)" << std::endl;
    RecordProperty("healed", std::to_string(healed));
    RecordProperty("tried", std::to_string(sample.size()));
    EXPECT_TRUE(failures.empty()) << failures.size() << " states not healed:\n" << Joined(failures, "");
}

}  // namespace
