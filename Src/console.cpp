/*
 * Holds the tool's two console streams, which fall back to the standard ones while their pointers
 * are null, and asks and reads the yes, no or quit answers through them.
 */
#include "console.h"

#include "krocore/process/StopRequest.h"
#include "standardStreams.h"

namespace tandrels {

using krocore::process::StopStatus;

namespace {
// Not owned: a stream given to SetConsole must outlive its use here.
std::istream* gIn = nullptr;
std::ostream* gOut = nullptr;
}  // namespace

std::istream& ConsoleIn() { return gIn ? *gIn : StandardInput(); }
std::ostream& ConsoleOut() { return gOut ? *gOut : StandardError(); }

void SetConsole(std::istream* in, std::ostream* out) {
    gIn = in;
    gOut = out;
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
    // A letter counts anywhere in the line, so "okay" is a yes.
    if (line.find_first_of("qQ") != std::string::npos) return -1;
    if (line.find_first_of("yY") != std::string::npos) return 1;
    return 0;
}

}  // namespace tandrels
