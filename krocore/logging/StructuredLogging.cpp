#include "krocore/logging/StructuredLogging.h"

#include <algorithm>
#include <cstring>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/make_shared.hpp>

#include "debug/Debug.h"
#include "debug/DebuggerPlatform.h"
#include "logging/Log.h"
#include "krocore/logging/LogMessage.h"
#include "krocore/threads/Threads.h"
#include "krocore/utility/SmallBlockAllocator.h"

namespace krocore {
namespace logging {

namespace {

const int kErrorLevel = 3;

// Copies at most `limit` bytes of `text` (up to its zero byte) into `field`
// and zero-fills the rest of the `size`-byte field.
void CopyText(char* field, size_t size, const char* text, size_t limit) {
    const size_t length = text ? strnlen(text, std::min(limit, size)) : 0;
    if (length > 0) std::memcpy(field, text, length);
    std::memset(field + length, 0, size - length);
}

// A text field that must stay zero-terminated: longer text is cut to the
// field's width less one.
template <size_t N>
void CopyTerminated(char (&field)[N], const char* text) {
    CopyText(field, N, text, N - 1);
}

// The path and signature keep the log's own rule: copy up to the whole field,
// then force the last byte to zero.
template <size_t N>
void CopyAndCap(char (&field)[N], const char* text) {
    CopyText(field, N, text, N);
    field[N - 1] = '\0';
}

void MakeRecord(const ReportPlace& place, int level, const char* category, const char* message,
                const ReportField* fields, size_t fieldCount) {
    boost::shared_ptr<LogMessage> record =
        boost::allocate_shared<LogMessage>(utility::STLAllocator<LogMessage>());
    record->level = level;
    record->line = place.line;
    CopyTerminated(record->category, category);
    record->time = boost::posix_time::microsec_clock::universal_time();
    record->thread = threads::GetCurrentThreadID();
    for (size_t i = 0; i < fieldCount; ++i) {
        CopyTerminated(record->data[i].key, fields[i].key);
        record->data[i].value = fields[i].value;
    }
    CopyTerminated(record->message, message);
    if (level == kErrorLevel) debug::GenerateStackTrace(record->frames, LogMessage::kFrameCount, 0);
    CopyAndCap(record->file, place.file);
    CopyAndCap(record->function, place.function);
    Log(record);
}

void WriteFieldValue(oUTF8StringStream& out, const boost::any& value) {
    if (const int64_t* number = boost::any_cast<int64_t>(&value)) {
        out << *number;
    } else if (const UTF8String* text = boost::any_cast<UTF8String>(&value)) {
        // A text ends at its first zero byte, as the trace output reads it.
        out << text->c_str();
    }
}

void WriteTraceLine(const char* category, int level, const char* message, const ReportField* fields,
                    size_t fieldCount) {
    oUTF8StringStream out;
    out << "<" << threads::GetCurrentThreadID() << "> ";
    out << "<" << (category ? category : "") << "> ";
    out << "<" << level << "> ";
    out << (message ? message : "");
    for (size_t i = 0; i < fieldCount; ++i) {
        out << ", " << (fields[i].key ? fields[i].key : "") << ": ";
        WriteFieldValue(out, fields[i].value);
    }
    out << "\n";
    const UTF8String line = out.str();
    debug::Trace(reinterpret_cast<const unsigned char*>(line.c_str()));
}

// The place's cached trace answer is refreshed only when the trace settings
// have moved since its last report.
bool TraceWanted(const ReportPlace& place, const char* category, int level) {
    const int32_t count = debug::TraceChangeCount();
    if (count != place.traceChangeCount) {
        place.traceChangeCount = count;
        place.enabled = debug::TraceEnabled(reinterpret_cast<const unsigned char*>(category), level, true);
    }
    return place.enabled;
}

void Assert(bool& disabled, const char* condition, const UTF8String& message, const char* file, int line,
            const char* function, bool plain) {
    if (disabled) return;
    const bool stop = debug::BreakAfterAssertDialog(disabled, condition,
                                                    reinterpret_cast<const unsigned char*>(message.c_str()), file,
                                                    line, function, plain);
    if (stop && debug::IsDebuggerAttached()) debug::platform::BreakIntoDebugger();
}

}  // namespace

void ReportStructured(const ReportPlace& place, int level, const char* category, const char* message,
                      std::initializer_list<ReportField> fields) {
    // A record has room for 16 fields; any more are dropped from every output
    // so that the record and the trace line agree.
    const size_t fieldCount = std::min(fields.size(), LogMessage::kDataCount);
    const ReportField* first = fields.begin();

    if (LoggingIsEnabled()) MakeRecord(place, level, category, message, first, fieldCount);

    if (TraceWanted(place, category, level)) WriteTraceLine(category, level, message, first, fieldCount);

    if (level == kErrorLevel && place.disabled) {
        UTF8String text(message ? message : "");
        text += "\n";
        Assert(*place.disabled, "Logged an error.", text, place.file, place.line, place.function, false);
    }
}

void PlainAssertion(bool& disabled, const char* condition, const UTF8String& message, const char* file, int line,
                    const char* function) {
    Assert(disabled, condition, message, file, line, function, true);
}

}  // namespace logging
}  // namespace krocore
