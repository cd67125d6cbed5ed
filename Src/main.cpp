// Tandrels Recovery: rescues the local copies of Tandrels that no longer sync.
// Talks on standard error and standard input; --help and --version answer on
// standard output instead, and every other argument is ignored.
#include <iostream>

#include "arguments.h"
#include "dialog.h"

int main(int argc, char** argv) {
    const tandrels::ArgumentAction action = tandrels::ReadArguments(argc, argv);
    if (action != tandrels::ArgumentAction::RunDialog) return tandrels::AnswerArguments(action, std::cout);
    return tandrels::RunRecoveryTool();
}
