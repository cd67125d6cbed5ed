/*
 * Tells a terminal from a pipe or a file on standard output, for which isatty returns 0.
 */
#include <unistd.h>

#include "Terminal.h"

namespace salvage {

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace salvage
