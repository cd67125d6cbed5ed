// Tracing, assertions and debugger support of the core layer.
// Tracing is chosen by KROCORE_TRACE: a comma list of "category",
// "category:maxlevel" or "*". Trace lines go to the log file when logging is
// on, else to standard error. BreakAfterAssertDialog records the assertion (a
// line in the log file when logging is on; a trace-style line on standard
// error when category "krocore.assert" is traced at level 3) and returns
// false, unless KROCORE_BREAK_ON_ASSERT=1. It shows no dialog.
#pragma once

#include <cstdint>

namespace krocore {
namespace debug {

// Changes whenever the trace settings change.
int32_t TraceChangeCount();
// Whether a trace line of this category and level is wanted. `exact` true
// matches the category name exactly rather than by prefix.
bool TraceEnabled(const unsigned char* category, int level, bool exact);
// Writes one zero-terminated trace line.
void Trace(const unsigned char* line);
// Fills up to `count` return addresses of the calling stack, starting in the
// caller and after skipping `skip` frames; returns how many were filled. The
// rest stay as they were.
unsigned long GenerateStackTrace(void** frames, unsigned long count, unsigned long skip);
// Records a failed assertion. Returns true when the caller should stop in the
// debugger. May set `disabled` to silence the place from then on.
bool BreakAfterAssertDialog(bool& disabled, const char* condition, const unsigned char* message, const char* file,
                            int line, const char* function, bool plain);
bool IsDebuggerAttached();

}  // namespace debug
}  // namespace krocore
