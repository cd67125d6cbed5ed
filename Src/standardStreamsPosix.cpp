#include "standardStreams.h"

#include <iostream>

namespace tandrels {

std::istream& StandardInput() { return std::cin; }
std::ostream& StandardError() { return std::cerr; }

}  // namespace tandrels
