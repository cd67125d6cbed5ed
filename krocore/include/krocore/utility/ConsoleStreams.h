// Standard output and error as both programs write them. On Windows, UTF-8
// text for a console window goes through WriteConsoleW as UTF-16, so names
// show as they are whatever the console's code page; pipes and files get the
// bytes unchanged. On POSIX the C++ runtime's own streams do all this.
#pragma once

#include <ostream>

namespace krocore {
namespace utility {

// Standard error: on Windows a stream that writes a console window through
// WriteConsoleW and anything else byte for byte (no line-end change); held
// until a flush, a UTF-8 sequence split between writes held until it is
// whole. On POSIX std::cerr.
std::ostream& ConsoleError();

// Points std::cout and std::cerr, each where it is a console window, at that
// wide writer; where it is a pipe or a file it keeps the C runtime's stream
// and line ends. Nothing to do on POSIX. Called once, before any output.
void WriteConsoleWindowsWide();

}  // namespace utility
}  // namespace krocore
