// The program's arguments after its name, as UTF-8 (on Windows read from the
// UTF-16 command line, so that a path that is not ASCII arrives whole; on
// POSIX the bytes as given).
#pragma once

#include <string>
#include <vector>

namespace hub {

std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace hub
