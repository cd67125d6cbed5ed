// Texts from project folders made safe for output, the same way in every
// program: for a terminal line, and for JSON.
#pragma once

#include <string>
#include <string_view>

namespace krocore {
namespace utility {

// `text` as it may be shown on a terminal: control characters (C0, DEL and
// C1) and bytes that are not UTF-8 become "\xHH", so that a name or path from
// a project folder cannot move the cursor, retitle or clear the terminal, or
// hide lines. Everything else, non-ASCII text included, is kept. Files and
// stores always get the exact bytes; this is for the console only.
std::string ConsoleText(std::string_view text);

// Bytes that are not UTF-8 as U+FFFD, so that the text can go into JSON.
std::string ValidUTF8(std::string_view text);

}  // namespace utility
}  // namespace krocore
