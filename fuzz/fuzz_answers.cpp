// Feeds arbitrary bytes to the console as standard input and reads answers
// until the input ends. Each answer must follow the rule, stated here on its
// own: -1 when the line holds q or Q, else 1 when it holds y or Y, else 0.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"

using tandrels::GetYesNoQuit;

namespace {

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

// The lines of `input`: split at every '\n'; text after the last one is a line
// of its own, an empty remainder is not.
std::vector<std::string> Lines(const std::string& input) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < input.size()) {
        const size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(input.substr(start));
            break;
        }
        lines.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int ExpectedAnswer(const std::string& line) {
    bool quit = false;
    bool yes = false;
    for (char c : line) {
        quit = quit || c == 'q' || c == 'Q';
        yes = yes || c == 'y' || c == 'Y';
    }
    return quit ? -1 : yes ? 1 : 0;
}

// Restores the standard streams however the run leaves.
struct ConsoleRedirect {
    ConsoleRedirect(std::istream* in, std::ostream* out) { tandrels::SetConsole(in, out); }
    ~ConsoleRedirect() { tandrels::SetConsole(nullptr, nullptr); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream in(input);
    std::ostringstream out;
    ConsoleRedirect redirect(&in, &out);

    for (const std::string& line : Lines(input)) Require(GetYesNoQuit() == ExpectedAnswer(line));

    // Every line is used up: the end of input reads as "no", and stays so.
    Require(GetYesNoQuit() == 0);
    Require(in.eof());
    Require(GetYesNoQuit() == 0);
    return 0;
}
