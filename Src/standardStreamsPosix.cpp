#include "standardStreams.h"

#include <iostream>

#include "krocore/utility/ConsoleStreams.h"

namespace tandrels {

std::istream& StandardInput() { return std::cin; }
std::ostream& StandardError() { return krocore::utility::ConsoleError(); }

}  // namespace tandrels
