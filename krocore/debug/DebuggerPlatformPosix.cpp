#include "debug/DebuggerPlatform.h"

#include <execinfo.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

namespace krocore {
namespace debug {
namespace platform {

int CaptureStack(void** frames, int size) { return ::backtrace(frames, size); }

// Linux names the tracing process in /proc; a debugger is one.
bool DebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = "TracerPid:";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size()) != 0;
    }
    return false;
}

void BreakIntoDebugger() { std::raise(SIGTRAP); }

}  // namespace platform
}  // namespace debug
}  // namespace krocore
