// The tool's command line: --help / -h (the usage) and --version are
// answered on standard output without touching anything; --dry-run runs the
// dialog and prints each project's plan instead of applying it. Any other
// word that begins with "-" is refused with the usage on standard error;
// words that are not options are ignored, so that support scripts may pass
// what they like.
#pragma once

#include <ostream>

namespace tandrels {

enum class ArgumentAction { RunDialog, DryRun, ShowUsage, ShowVersion, Refuse };

// The first of --help, -h or --version among the arguments decides; an
// unknown option refuses; else the dialog runs, as a dry run with --dry-run.
ArgumentAction ReadArguments(int argc, const char* const* argv);

// Writes the usage or the version text to `out` (the usage for Refuse, after
// a line naming the option). Returns the exit status: 0, 1 when `out` could
// not be written, 2 for Refuse.
int AnswerArguments(ArgumentAction action, std::ostream& out);
int AnswerArguments(ArgumentAction action, int argc, const char* const* argv, std::ostream& out);

}  // namespace tandrels
