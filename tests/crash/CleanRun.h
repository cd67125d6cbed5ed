// The starting point of the harnesses that interrupt or replay one run: a
// hub (by default the four-project one) made under `work`/template and
// recorded as it is, and one clean run of the tool on a copy of it
// (`work`/recorded), traced with strace into `work`/clean-run.strace. The
// clean run must recover the hub by itself, or nothing a harness finds after
// it would mean anything. A harness cuts a run short where the recording
// says the real tool makes a step, never by doing the tool's steps itself.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "crash/Harness.h"
#include "crash/SyscallTrace.h"

namespace crash {

struct CleanRun {
    std::filesystem::path templateHome;  // the hub as made, never run on
    std::filesystem::path recordHome;    // the copy the clean run recovered
    std::filesystem::path record;        // its trace
    HubBefore before;                    // the hub as made
    std::vector<TracedCall> calls;       // the trace, read back; never empty
};

// Makes a hub in the (empty) folder given; false with the reason in `error`.
using HubMaker = std::function<bool(const std::filesystem::path& hub, std::string& error)>;

// Fails the test, fatally, when any step fails (use ASSERT_NO_FATAL_FAILURE).
// `answers` are the tool's; `expect` is what the clean run must leave.
void TraceCleanRun(const std::filesystem::path& work, CleanRun& run, const HubMaker& make = MakeFourProjectHub,
                   const std::string& answers = kAnswers,
                   const testsupport::Expectation& expect = testsupport::Expectation::Recovered());

}  // namespace crash
