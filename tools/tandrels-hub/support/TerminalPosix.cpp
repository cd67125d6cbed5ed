/*
 * Asks POSIX isatty whether the standard output descriptor is a terminal.
 */
#include <unistd.h>

#include "Terminal.h"

namespace hub {

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace hub
