// Which recorded calls change the hub: the points the kill-point sweep kills
// the tool before, each named as strace's fault injection counts it (the
// call's name and its ordinal among that process's calls of that name).
#pragma once

#include <filesystem>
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

}  // namespace crash
