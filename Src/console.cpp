#include "console.h"

#include <iostream>

namespace tandrels {

namespace {
std::istream* gIn = nullptr;
std::ostream* gOut = nullptr;
}  // namespace

std::istream& ConsoleIn() { return gIn ? *gIn : std::cin; }
std::ostream& ConsoleOut() { return gOut ? *gOut : std::cerr; }

void SetConsole(std::istream* in, std::ostream* out) {
    gIn = in;
    gOut = out;
}

int GetYesNoQuit() {
    std::string line;
    std::getline(ConsoleIn(), line);
    if (line.find_first_of("qQ") != std::string::npos) return -1;
    if (line.find_first_of("yY") != std::string::npos) return 1;
    return 0;
}

}  // namespace tandrels
