// Which recorded calls change the hub: the points the kill-point sweep kills
// the tool before, each named as strace's fault injection counts it (the
// call's name and its ordinal among that process's calls of that name).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "crash/SyscallTrace.h"

namespace crash {

// The calls strace may kill the tool before: every call that writes,
// creates, renames, removes, truncates or syncs.
extern const char* const kKillableCalls;

// The absolute paths a call names (its descriptors' paths, its path arguments
// resolved against their folder descriptor, the descriptor it returns).
std::vector<std::string> PathsOf(const TracedCall& call);

// True when `call` is killable and changes something below `root`: an
// openat only when it opens for writing or creates; a write only to a file
// below `root` (never the console).
bool ChangesBelow(const TracedCall& call, const std::filesystem::path& root);

// The call as a line for a report: its name, ordinal and paths relative to `root`.
std::string Described(const TracedCall& call, const std::filesystem::path& root);

// The first rename in `calls` that changes something below `root` and whose
// new name ends with `tail` ("/pre_recovery_deleted", ".kv2"); null when none.
const TracedCall* FirstRenameTo(const std::vector<TracedCall>& calls, const std::filesystem::path& root,
                                const std::string& tail);

// Runs `argv` under strace's fault injection, killed with SIGKILL just before
// `point` (the call of its name with its ordinal); its status is 128 + 9 when
// the run got there.
testsupport::ProcessResult RunKilledBefore(const TracedCall& point, const std::vector<std::string>& argv,
                                           const std::map<std::string, std::string>& env, const std::string& input);

}  // namespace crash
