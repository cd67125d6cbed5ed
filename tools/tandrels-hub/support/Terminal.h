// Whether the program's standard output is a terminal (on Windows a
// console), where a line can be rewritten in place.
#pragma once

namespace hub {

// False for a pipe, a file or a device other than a terminal.
bool StandardOutputIsTerminal();

}  // namespace hub
