#include "debug/DebuggerPlatform.h"

#include <windows.h>

namespace krocore {
namespace debug {
namespace platform {

int CaptureStack(void** frames, int size) {
    if (size <= 0) return 0;
    // The call takes at most 62 frames at a time on older Windows; more is never asked for here.
    const DWORD wanted = size > 62 ? 62 : static_cast<DWORD>(size);
    return static_cast<int>(::RtlCaptureStackBackTrace(0, wanted, frames, nullptr));
}

bool DebuggerPresent() { return ::IsDebuggerPresent() != FALSE; }

void BreakIntoDebugger() { ::DebugBreak(); }

}  // namespace platform
}  // namespace debug
}  // namespace krocore
