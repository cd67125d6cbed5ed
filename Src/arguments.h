// The tool's command line. It runs its dialog whatever it is given, except
// for --help / -h (the usage) and --version, which are answered on standard
// output without touching anything. Every other argument is ignored, so that
// support scripts may pass what they like.
#pragma once

#include <ostream>

namespace tandrels {

enum class ArgumentAction { RunDialog, ShowUsage, ShowVersion };

// The first of --help, -h or --version among the arguments decides; without
// any of them the dialog runs.
ArgumentAction ReadArguments(int argc, const char* const* argv);

// Writes the usage or the version text to `out`. Returns the exit status.
int AnswerArguments(ArgumentAction action, std::ostream& out);

}  // namespace tandrels
