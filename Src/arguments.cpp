#include "arguments.h"

#include <cstring>

#include "toolinfo.h"

namespace tandrels {

ArgumentAction ReadArguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!argument) continue;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) return ArgumentAction::ShowUsage;
        if (std::strcmp(argument, "--version") == 0) return ArgumentAction::ShowVersion;
    }
    return ArgumentAction::RunDialog;
}

int AnswerArguments(ArgumentAction action, std::ostream& out) {
    if (action == ArgumentAction::ShowVersion) {
        out << kToolName << " " << kToolVersion << "\n";
    } else if (action == ArgumentAction::ShowUsage) {
        out << "Usage: tandrels-recovery [--help | --version]\n"
               "\n"
               "Rescues the local copies of Tandrels that no longer sync: every project in\n"
               "\"<Documents>/Tandrels Local Hub\" that still has its sync database becomes a\n"
               "new, recovered Tandrel that the editing applications upload afresh. It asks\n"
               "three questions first; answers come from standard input, every other text\n"
               "goes to standard error. Other arguments are ignored.\n"
               "\n"
               "  -h, --help     show this text and exit\n"
               "      --version  show the version and exit\n";
    }
    out.flush();
    return out ? 0 : 1;
}

}  // namespace tandrels
