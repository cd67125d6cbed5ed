/*
 * Errors go straight to std::cerr, and the wide console step does nothing.
 */
#include "krocore/utility/ConsoleStreams.h"

#include <iostream>

namespace krocore {
namespace utility {

std::ostream& ConsoleError() { return std::cerr; }

void WriteConsoleWindowsWide() {}

}  // namespace utility
}  // namespace krocore
