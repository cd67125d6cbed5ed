// The places where a test build watches the core layer: records, trace lines
// and assertion calls it may take, calls it counts, buffers it observes.
// In the product the hooks are empty and always inlined, so nothing of them is
// left in the tool. A source that includes this header is compiled once more
// with TANDRELS_TEST_SEAMS for the test programs (see krocore/CMakeLists.txt),
// and testseams/TestSeams.cpp then gives the hooks their test behaviour.
#pragma once

#include <cstddef>

#include <boost/shared_ptr.hpp>

#include "krocore/logging/LogMessage.h"

namespace krocore {
namespace seams {

#ifdef TANDRELS_TEST_SEAMS

// True when a test took the record, which then goes nowhere else.
bool TakeRecord(const boost::shared_ptr<logging::LogMessage>& record);
// True while a test takes records (logging then counts as enabled).
bool TakesRecords();
// True when a test took the trace line.
bool TakeTraceLine(const char* text, size_t length);
// True when a test took the assertion call; `disabled` then holds its answer.
bool TakeAssertCall(bool& disabled, const char* condition, const char* message, const char* file, int line,
                    const char* function, bool plain);
void CountTraceEnabledCall();
void CountDebuggerQuery();
void ObserveRecycle(const void* pointer, size_t capacity);

#else

[[gnu::always_inline]] inline bool TakeRecord(const boost::shared_ptr<logging::LogMessage>&) { return false; }
[[gnu::always_inline]] inline bool TakesRecords() { return false; }
[[gnu::always_inline]] inline bool TakeTraceLine(const char*, size_t) { return false; }
[[gnu::always_inline]] inline bool TakeAssertCall(bool&, const char*, const char*, const char*, int, const char*,
                                                  bool) {
    return false;
}
[[gnu::always_inline]] inline void CountTraceEnabledCall() {}
[[gnu::always_inline]] inline void CountDebuggerQuery() {}
[[gnu::always_inline]] inline void ObserveRecycle(const void*, size_t) {}

#endif

}  // namespace seams
}  // namespace krocore
