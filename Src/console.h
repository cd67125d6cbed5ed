// The tool's console: answers come from standard input, every text goes to
// standard error. Tests may point both elsewhere.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tandrels {

std::istream& ConsoleIn();
std::ostream& ConsoleOut();
void SetConsole(std::istream* in, std::ostream* out);  // null restores the standard streams

// Writes the parts one after the other and a line end, then flushes.
template <class... Parts>
void WriteLine(const Parts&... parts) {
    (ConsoleOut() << ... << parts) << "\n" << std::flush;
}
// Writes the parts without a line end (a prompt), then flushes.
template <class... Parts>
void WritePrompt(const Parts&... parts) {
    (ConsoleOut() << ... << parts) << std::flush;
}

// `text` as it may be shown on a terminal: control characters (C0, DEL and
// C1) and bytes that are not UTF-8 become "\xHH", so that a name or path from
// a project folder cannot move the cursor, retitle or clear the terminal, or
// hide lines. Everything else, non-ASCII text included, is kept. Files and
// stores always get the exact bytes; this is for the console only.
std::string ConsoleText(std::string_view text);

// One question: each of `lines` with a line end, then `prompt`, then the answer.
int Ask(const std::vector<std::string>& lines, const char* prompt);

// Reads one line and returns 1 (it holds "y" or "Y"), -1 (it holds "q" or "Q",
// which wins) or 0 (anything else, an empty line and the end of input included).
int GetYesNoQuit();

}  // namespace tandrels
