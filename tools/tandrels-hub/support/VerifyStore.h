// `verify`: a deep, read-only check of one project's store: SQLite's
// integrity check; every row's id against the hash of its type, size and
// body, and its size column; every object reachable from every reference
// present and readable (a salvaged store's history ends at the commits
// listed in git/shallow, and what salvage left is reported); HEAD and
// "production" resolving, each to a commit whose "properties" decode.
#pragma once

#include <filesystem>
#include <ostream>

namespace hub {

// Prints what it checked and each problem found; 0 when clean, 1 otherwise.
// A stop asked for (krocore/process/StopRequest.h) ends the walk between two
// objects: then it says neither "clean" nor a count, and returns the stop's
// status.
int VerifyStore(const std::filesystem::path& projectDir, std::ostream& out);

}  // namespace hub
