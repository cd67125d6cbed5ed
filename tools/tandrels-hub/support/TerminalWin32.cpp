#include <windows.h>

#include "Terminal.h"

namespace hub {

// _isatty is true for any character device, NUL among them; only a console
// has a console mode.
bool StandardOutputIsTerminal() {
    DWORD mode = 0;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    return out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
}

}  // namespace hub
