// Texts of the salvage report: ids as hex, names made safe for one console
// line, times in ISO 8601 UTC.
#pragma once

#include <git2.h>

#include <cstdint>
#include <string>

namespace salvage {

std::string Hex(const git_oid& id);
// Control characters as \xHH, so that a name stays on its line.
std::string ConsoleText(const std::string& bytes);
// "2017-10-04T07:00:00Z".
std::string IsoUtc(int64_t secondsSince1970);
// The current UTC time for file names: "20171004T070000Z".
std::string UtcStampNow();
// libgit2's message for the last failure.
std::string LastGitMessage();

}  // namespace salvage
