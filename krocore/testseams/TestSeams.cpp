// The test behaviour of the core layer's seam hooks (debug/SeamHooks.h) and
// the calls through which tests set it. Only the test programs link this.
#include "krocore/debug/TestSeams.h"

#include <atomic>
#include <mutex>

#include "debug/SeamHooks.h"

namespace krocore {

namespace {

using LogSink = std::function<void(boost::shared_ptr<logging::LogMessage>)>;
using TraceSink = std::function<void(const std::string&)>;
using AssertSink = std::function<bool(const testseams::AssertCall&)>;

// A sink set by a test, read under its lock by whichever thread reports.
template <class Sink>
class SharedSink {
public:
    // The flag and the sink change under one lock, but IsSet reads the flag without it.
    void Set(Sink sink) {
        std::lock_guard<std::mutex> lock(mMutex);
        // Must come before the move, which leaves `sink` unspecified and so useless for the test.
        mSet.store(static_cast<bool>(sink));
        mSink = std::move(sink);
    }
    // Lets a report with no sink set cost one atomic load and no lock.
    bool IsSet() const { return mSet.load(); }
    // Returns a copy, so the sink runs with the lock released and may itself call Set without
    // deadlock.
    Sink Get() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSink;
    }

private:
    std::mutex mMutex;
    std::atomic<bool> mSet{false};
    Sink mSink;
};

SharedSink<LogSink> gLogSink;
SharedSink<TraceSink> gTraceSink;
SharedSink<AssertSink> gAssertSink;
std::atomic<unsigned long> gTraceEnabledCalls{0};
std::atomic<unsigned long> gDebuggerQueries{0};
std::atomic<testseams::RecycleObserver> gRecycleObserver{nullptr};

}  // namespace

namespace seams {

bool TakeRecord(const boost::shared_ptr<logging::LogMessage>& record) {
    if (!gLogSink.IsSet()) return false;
    const LogSink sink = gLogSink.Get();
    // A test may clear the sink between IsSet and Get; calling an empty std::function would throw
    // std::bad_function_call.
    if (!sink) return false;
    sink(record);
    return true;
}

// Answers from the flag alone, so a TakeRecord that follows can still return false if the sink is
// cleared meanwhile.
bool TakesRecords() { return gLogSink.IsSet(); }

bool TakeTraceLine(const char* text, size_t length) {
    if (!gTraceSink.IsSet()) return false;
    const TraceSink sink = gTraceSink.Get();
    if (!sink) return false;
    // Built from pointer and length, so `text` needs no terminating zero.
    sink(std::string(text, length));
    return true;
}

// Writes `disabled` only when a sink took the call; on false the caller's flag is untouched.
bool TakeAssertCall(bool& disabled, const char* condition, const char* message, const char* file, int line,
                    const char* function, bool plain) {
    if (!gAssertSink.IsSet()) return false;
    const AssertSink sink = gAssertSink.Get();
    if (!sink) return false;
    testseams::AssertCall call;
    // Null becomes an empty string here and below, since std::string must not be built from a null
    // pointer.
    call.condition = condition ? condition : "";
    call.message = message ? message : "";
    call.file = file ? file : "";
    call.line = line;
    call.function = function ? function : "";
    call.plain = plain;
    disabled = sink(call);
    return true;
}

void CountTraceEnabledCall() { gTraceEnabledCalls.fetch_add(1); }
void CountDebuggerQuery() { gDebuggerQueries.fetch_add(1); }

void ObserveRecycle(const void* pointer, size_t capacity) {
    // Loaded once into a local, so a concurrent reset to null cannot fall between the test and the
    // call.
    if (const testseams::RecycleObserver observer = gRecycleObserver.load()) observer(pointer, capacity);
}

}  // namespace seams

namespace testseams {

void SetLogSink(std::function<void(boost::shared_ptr<logging::LogMessage>)> sink) { gLogSink.Set(std::move(sink)); }
void SetTraceSink(std::function<void(const std::string& line)> sink) { gTraceSink.Set(std::move(sink)); }
void SetAssertSink(std::function<bool(const AssertCall& call)> sink) { gAssertSink.Set(std::move(sink)); }
unsigned long TraceEnabledCallCount() { return gTraceEnabledCalls.load(); }
unsigned long DebuggerQueryCount() { return gDebuggerQueries.load(); }
void SetRecycleObserver(RecycleObserver observer) { gRecycleObserver.store(observer); }

}  // namespace testseams
}  // namespace krocore
