// Tandrels Recovery: rescues the local copies of Tandrels that no longer sync.
// Talks on standard error and standard input; --help and --version answer on
// standard output instead, an unknown option is refused on standard error.
#include <iostream>

#include "arguments.h"
#include "dialog.h"

int main(int argc, char** argv) {
    const tandrels::ArgumentAction action = tandrels::ReadArguments(argc, argv);
    switch (action) {
        case tandrels::ArgumentAction::RunDialog: return tandrels::RunRecoveryTool(false);
        case tandrels::ArgumentAction::DryRun: return tandrels::RunRecoveryTool(true);
        case tandrels::ArgumentAction::Refuse: return tandrels::AnswerArguments(action, argc, argv, std::cerr);
        default: return tandrels::AnswerArguments(action, std::cout);
    }
}
