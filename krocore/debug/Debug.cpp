// Stack traces, debugger detection and the assertion handler.
#include "debug/Debug.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "debug/DebuggerPlatform.h"
#include "debug/SeamHooks.h"
#include "krocore/threads/Threads.h"
#include "logging/Log.h"

namespace krocore {
namespace debug {

namespace {

const char kBreakVariable[] = "KROCORE_BREAK_ON_ASSERT";
const unsigned char kAssertCategory[] = "krocore.assert";
const int kAssertLevel = 3;

bool BreakRequested() {
    const char* value = std::getenv(kBreakVariable);
    return value && std::strcmp(value, "1") == 0;
}

// The caller's message usually ends with a line end of its own.
std::string WithoutLineEnd(const char* text) {
    std::string out = text ? text : "";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void WriteAssertTraceLine(const char* condition, const std::string& message, const char* file, int line,
                          const char* function) {
    std::ostringstream out;
    out << "<" << threads::GetCurrentThreadID() << "> <" << kAssertCategory << "> <" << kAssertLevel << "> "
        << "Assertion failed: " << (condition ? condition : "") << ", message: " << message
        << ", file: " << (file ? file : "") << ", line: " << line << ", function: " << (function ? function : "")
        << "\n";
    // Where every other trace line goes: the log file when one is named.
    Trace(reinterpret_cast<const unsigned char*>(out.str().c_str()));
}

}  // namespace

__attribute__((noinline)) unsigned long GenerateStackTrace(void** frames, unsigned long count, unsigned long skip) {
    if (!frames || count == 0) return 0;
    // Whether the capture lists this function itself depends on the build (a
    // sanitizer's wrapper adds it), so the stack is taken from our caller's
    // return address on.
    const unsigned long kSlack = 4;
    std::vector<void*> stack(count + skip + kSlack);
    const int depth = platform::CaptureStack(stack.data(), static_cast<int>(stack.size()));
    void* const caller = __builtin_return_address(0);
    unsigned long start = 1;
    for (unsigned long i = 0; i < kSlack && i < static_cast<unsigned long>(depth); ++i) {
        if (stack[i] == caller) {
            start = i;
            break;
        }
    }
    start += skip;
    if (static_cast<unsigned long>(depth) <= start) return 0;
    const unsigned long filled = std::min<unsigned long>(count, static_cast<unsigned long>(depth) - start);
    std::copy(stack.begin() + static_cast<long>(start), stack.begin() + static_cast<long>(start + filled), frames);
    return filled;
}

bool IsDebuggerAttached() {
    seams::CountDebuggerQuery();
    return platform::DebuggerPresent();
}

bool BreakAfterAssertDialog(bool& disabled, const char* condition, const unsigned char* message, const char* file,
                            int line, const char* function, bool plain) {
    const char* text = reinterpret_cast<const char*>(message);
    const bool stop = BreakRequested();
    if (seams::TakeAssertCall(disabled, condition, text, file, line, function, plain)) return stop;
    // No dialog on a console tool: the assertion is only recorded, so the run
    // goes on unless a developer asked to stop.
    const std::string body = WithoutLineEnd(text);
    logging::LogAssertion(condition, body.c_str(), file, line, function);
    if (TraceEnabled(kAssertCategory, kAssertLevel, true)) WriteAssertTraceLine(condition, body, file, line, function);
    return stop;
}

}  // namespace debug
}  // namespace krocore
