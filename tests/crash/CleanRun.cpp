/*
 * Builds the baseline for a harness: a hub is made and snapshotted, a copy of it is recovered
 * under strace, and the trace is read back. The order matters, since the outcome is checked
 * against the snapshot taken before the copy.
 */
#include "crash/CleanRun.h"

#include <string>

#include <gtest/gtest.h>

namespace crash {

// A failed ASSERT returns from here at once, leaving the later fields of `run` unfilled.
void TraceCleanRun(const std::filesystem::path& work, CleanRun& run, const HubMaker& make, const std::string& answers,
                   const testsupport::Expectation& expect) {
    run.templateHome = work / "template";
    std::filesystem::create_directories(HubOf(run.templateHome));
    std::string error;
    ASSERT_TRUE(make(HubOf(run.templateHome), error)) << error;
    ASSERT_TRUE(testsupport::SnapshotHub(HubOf(run.templateHome), run.before, error)) << error;

    run.recordHome = work / "recorded";
    CopyTree(run.templateHome, run.recordHome);
    run.record = work / "clean-run.strace";
    const testsupport::ProcessResult clean =
        RunTraced({ToolUnderTest()}, ToolEnvironment(run.recordHome), answers, kRecordedCalls, run.record);
    // Exit status alone is not enough: the healed check compares the copy with the template's
    // snapshot.
    ASSERT_EQ(clean.exitStatus, 0) << clean.err;
    ASSERT_EQ(testsupport::HealProblems(HubOf(run.recordHome), run.before, expect), std::vector<std::string>())
        << "the clean run did not recover the hub";
    ASSERT_TRUE(ReadTrace(run.record, run.calls, error)) << error;
    ASSERT_FALSE(run.calls.empty());
}

}  // namespace crash
