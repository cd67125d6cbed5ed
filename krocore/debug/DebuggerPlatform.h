// The operating system's part of the debugger support (private to krocore):
// taking the return addresses of the calling stack, asking whether a debugger
// is attached, and stopping in it. One source file per platform.
#pragma once

namespace krocore {
namespace debug {
namespace platform {

// Fills up to `size` return addresses, starting in this function's caller's
// frame or a few frames inside the capture; returns how many were filled.
int CaptureStack(void** frames, int size);
bool DebuggerPresent();
// Stops the process in the attached debugger.
void BreakIntoDebugger();

}  // namespace platform
}  // namespace debug
}  // namespace krocore
