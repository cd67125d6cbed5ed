/*
 * Turns the command line into one action and, for the actions that only print, writes the text and
 * gives the exit status. ReadArguments makes one pass for the words that decide at once and a
 * second, through UnknownOption, for options it does not know. AnswerArguments repeats that second
 * search to name the refused word. Nothing is stored between the two calls, so both must get the
 * same arguments.
 */
#include "arguments.h"

#include <cstring>

#include "console.h"
#include "toolinfo.h"

namespace tandrels {

namespace {

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

bool IsKnownOption(const char* argument) {
    return Is(argument, "--help") || Is(argument, "-h") || Is(argument, "--version") || Is(argument, "--dry-run");
}

// The first word that looks like an option and is none of ours; null when none.
const char* UnknownOption(int argc, const char* const* argv) {
    // Starts at 1 because argv[0] is the program's own name. A lone "-" counts as an option and is
    // refused; an empty word does not, as its first character is the terminating zero.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] == '-' && !IsKnownOption(argv[i])) return argv[i];
    return nullptr;
}

}  // namespace

ArgumentAction ReadArguments(int argc, const char* const* argv) {
    bool dryRun = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument) continue;
        // Returning from inside the loop lets these words win over an unknown option on either
        // side: "--bogus --help" shows the usage, while "--bogus" alone is refused further down.
        if (Is(argument, "--help") || Is(argument, "-h")) return ArgumentAction::ShowUsage;
        if (Is(argument, "--version")) return ArgumentAction::ShowVersion;
        // Only noted, not returned, since a later --help or --version still decides.
        dryRun = dryRun || Is(argument, "--dry-run");
    }
    // A mistyped option must not run the real recovery.
    if (UnknownOption(argc, argv)) return ArgumentAction::Refuse;
    return dryRun ? ArgumentAction::DryRun : ArgumentAction::RunDialog;
}

// With the null argv passed on here, Refuse prints the usage without the line that names the
// option.
int AnswerArguments(ArgumentAction action, std::ostream& out) { return AnswerArguments(action, 0, nullptr, out); }

int AnswerArguments(ArgumentAction action, int argc, const char* const* argv, std::ostream& out) {
    if (action == ArgumentAction::ShowVersion) {
        out << kToolName << " " << kToolVersion << "\n";
    } else if (action == ArgumentAction::ShowUsage || action == ArgumentAction::Refuse) {
        if (action == ArgumentAction::Refuse && argv)
            out << "tandrels-recovery: unknown option " << ConsoleText(UnknownOption(argc, argv)) << "\n\n";
        out << "Usage: tandrels-recovery [--help | --version | --dry-run]\n"
               "\n"
               "Rescues the local copies of Tandrels that no longer sync: every project in\n"
               "\"<Documents>/Tandrels Local Hub\" that still has its sync database becomes a\n"
               "new, recovered Tandrel that the editing applications upload afresh. It asks\n"
               "three questions first; answers come from standard input, every other text\n"
               "goes to standard error. Other words are ignored; other options are refused.\n"
               "\n"
               "  -h, --help     show this text and exit\n"
               "      --version  show the version and exit\n"
               "      --dry-run  ask the questions, then show what each project's recovery\n"
               "                 would do, and change nothing\n";
    }
    // Flushed before the stream is tested, so that a write error still hidden in the buffer turns
    // the status into 1. Refuse gives 2 whether or not the text got out.
    out.flush();
    if (action == ArgumentAction::Refuse) return 2;
    return out ? 0 : 1;
}

}  // namespace tandrels
