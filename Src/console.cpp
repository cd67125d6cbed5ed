#include "console.h"

#include <cstdio>

#include "standardStreams.h"
#include "stopRequest.h"

#include "krocore/utility/UTFString.h"

namespace tandrels {

namespace {
std::istream* gIn = nullptr;
std::ostream* gOut = nullptr;
}  // namespace

std::istream& ConsoleIn() { return gIn ? *gIn : StandardInput(); }
std::ostream& ConsoleOut() { return gOut ? *gOut : StandardError(); }

void SetConsole(std::istream* in, std::ostream* out) {
    gIn = in;
    gOut = out;
}

std::string ConsoleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&shown](unsigned value) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", value & 0xFFu);
        shown += hex;
    };
    size_t i = 0;
    while (i < text.size()) {
        char32_t codePoint = 0;
        const size_t used = krocore::utility::DecodeUTF8(text.data() + i, text.size() - i, codePoint);
        if (used == 0) {
            escape(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
            escape(static_cast<unsigned>(codePoint));
        } else {
            shown.append(text.substr(i, used));
        }
        i += used;
    }
    return shown;
}

int Ask(const std::vector<std::string>& lines, const char* prompt) {
    for (const std::string& line : lines) WriteLine(line);
    WritePrompt(prompt);
    return GetYesNoQuit();
}

int GetYesNoQuit() {
    std::string line;
    std::getline(ConsoleIn(), line);
    // A stop asked for while the tool waits for an answer is a quit.
    if (StopStatus() != 0) return -1;
    if (line.find_first_of("qQ") != std::string::npos) return -1;
    if (line.find_first_of("yY") != std::string::npos) return 1;
    return 0;
}

}  // namespace tandrels
