// The starting point of the harnesses that interrupt or replay one run: the
// four-project hub made under `work`/template and recorded as it is, and one
// clean run of the tool on a copy of it (`work`/recorded), traced with strace
// into `work`/clean-run.strace. The clean run must recover the hub by itself,
// or nothing a harness finds after it would mean anything.
#pragma once

#include <filesystem>
#include <vector>

#include "crash/HealCheck.h"
#include "crash/SyscallTrace.h"

namespace crash {

struct CleanRun {
    std::filesystem::path templateHome;  // the hub as made, never run on
    std::filesystem::path recordHome;    // the copy the clean run recovered
    std::filesystem::path record;        // its trace
    HubBefore before;                    // the hub as made
    std::vector<TracedCall> calls;       // the trace, read back; never empty
};

// Fails the test, fatally, when any step fails (use ASSERT_NO_FATAL_FAILURE).
void TraceCleanRun(const std::filesystem::path& work, CleanRun& run);

}  // namespace crash
