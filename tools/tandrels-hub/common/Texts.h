// Texts of the hub tool: names made safe for one console line or for JSON,
// entry kinds, times in ISO 8601 UTC, lists joined.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "krocore/filesupport/NativeEntry.h"
#include "krocore/utility/ConsoleText.h"
#include "krocore/utility/UtcText.h"

namespace hub {

// Names and paths shown as the recovery tool shows them.
using krocore::utility::ConsoleText;
using krocore::utility::ValidUTF8;

// "a file", "a folder", "a symbolic link", ...: the kind of an entry, for messages.
const char* KindName(krocore::filesupport::EntryKind kind);

using krocore::utility::IsoUtc;  // "2017-10-04T07:00:00Z"

std::string Join(const std::vector<std::string>& parts, const char* separator);

}  // namespace hub
