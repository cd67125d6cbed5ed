// Texts of the salvage report: ids as hex, names made safe for one console
// line, times in ISO 8601 UTC.
#pragma once

#include <git2.h>

#include <cstdint>
#include <string>

#include "krocore/utility/ConsoleText.h"
#include "krocore/utility/UtcText.h"
#include "krostorage/GitReport.h"

namespace salvage {

std::string Hex(const git_oid& id);
// Names as every program of the project shows them, times in UTC.
using krocore::utility::ConsoleText;
using krocore::utility::IsoUtc;
// The current UTC time for file names: "20171004T070000Z".
std::string UtcStampNow();
// libgit2's message for the last failure.
inline std::string LastGitMessage() { return krostorage::git::LastErrorText(); }

}  // namespace salvage
