// The process's standard input and standard error as the console dialog uses
// them. On Windows standard input is read in binary mode, so an answer typed
// with a CRLF line end reaches the reader byte for byte as on Linux, and text
// for a console window is written with WriteConsoleW, so names show as they
// are whatever the console's code page; pipes and files get the UTF-8 bytes
// unchanged. On POSIX these are std::cin and std::cerr.
#pragma once

#include <istream>
#include <ostream>

namespace tandrels {

std::istream& StandardInput();
std::ostream& StandardError();

}  // namespace tandrels
