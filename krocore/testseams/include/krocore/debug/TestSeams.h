// Seams for tests: change trace settings, capture records, trace lines and
// assertion calls instead of writing them out, count calls, watch recycled
// buffers. Linked only into the test programs (the tool is built without
// them), so the product cannot call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/shared_ptr.hpp>

#include "krocore/logging/LogMessage.h"

namespace krocore {
namespace testseams {

// Replaces the trace settings with `rulesText` (same form as KROCORE_TRACE) and
// moves TraceChangeCount.
void SetTraceSettings(const std::string& rulesText);
// Sets TraceChangeCount to exactly `count` without changing the settings.
void ForceTraceChangeCount(int32_t count);
// Number of TraceEnabled calls so far.
unsigned long TraceEnabledCallCount();

struct AssertCall {
    std::string condition;
    std::string message;
    std::string file;
    int line = 0;
    std::string function;
    bool plain = false;
};

// While set, records go to `sink` (and LoggingIsEnabled is true), trace lines
// go to `traceSink`, and assertion calls go to `assertSink`, whose result is
// stored into the place's `disabled` flag. An empty function restores the
// normal behaviour of that output.
void SetLogSink(std::function<void(boost::shared_ptr<logging::LogMessage>)> sink);
void SetTraceSink(std::function<void(const std::string& line)> sink);
void SetAssertSink(std::function<bool(const AssertCall& call)> sink);
// Number of IsDebuggerAttached calls so far.
unsigned long DebuggerQueryCount();

// While set, `observer` sees every MemoryRecycler::Recycle call (the buffer
// and the capacity given) before the buffer is taken back; null stops it.
using RecycleObserver = void (*)(const void* pointer, size_t capacity);
void SetRecycleObserver(RecycleObserver observer);

}  // namespace testseams
}  // namespace krocore
