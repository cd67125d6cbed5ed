// The tool's console: answers come from standard input, every text goes to
// standard error. Tests may point both elsewhere.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "krocore/utility/ConsoleText.h"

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

// Names and paths made safe for one console line, as every program shows them.
using krocore::utility::ConsoleText;

// One question: each of `lines` with a line end, then `prompt`, then the answer.
int Ask(const std::vector<std::string>& lines, const char* prompt);

// Reads one line and returns 1 (it holds "y" or "Y"), -1 (it holds "q" or "Q",
// which wins) or 0 (anything else, an empty line and the end of input included).
int GetYesNoQuit();

}  // namespace tandrels
