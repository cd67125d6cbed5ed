// Texts of the support commands: names made safe for one console line or for
// JSON, times in ISO 8601 UTC, lists joined.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hub {

// Control characters as \xHH, so that a name stays on its line.
std::string ConsoleText(const std::string& bytes);

// Bytes that are not UTF-8 as U+FFFD, so that the text can go into JSON.
std::string ValidUTF8(const std::string& bytes);

// "2017-10-04T07:00:00Z".
std::string IsoUtc(int64_t secondsSince1970);

std::string Join(const std::vector<std::string>& parts, const char* separator);

}  // namespace hub
