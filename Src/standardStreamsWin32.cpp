#include "standardStreams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "krocore/utility/ConsoleStreams.h"

namespace tandrels {

std::istream& StandardInput() {
    // Binary mode: no CRLF to LF turn and no end of input at Ctrl+Z, as on Linux.
    static const bool sBinary = ::_setmode(::_fileno(stdin), _O_BINARY) != -1;
    (void)sBinary;
    return std::cin;
}

std::ostream& StandardError() { return krocore::utility::ConsoleError(); }

}  // namespace tandrels
