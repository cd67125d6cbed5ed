/*
 * Copies the arguments after the program's name, bytes unchanged.
 */
#include "ProgramArguments.h"

namespace hub {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // With argc 0 there is no name to skip.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace hub
