/*
 * Turns a structured record or a failed assertion into one escaped line of text and appends it to
 * the file the environment names. Log offers a record to the seam hooks first and formats it only
 * when they decline it and a file is named, while LogAssertion goes straight to the file. Both end
 * in AppendToLogFile, which keeps the one shared OpenLog behind its mutex, so lines are formatted
 * outside the lock and only opening and writing are serialized.
 */
#include "logging/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "debug/SeamHooks.h"
#include "logging/LogFile.h"
#include "krocore/threads/Threads.h"
#include "utility/Environment.h"
#include "krocore/utility/UTFString.h"

namespace krocore {
namespace logging {

namespace {

const char kLogFileVariable[] = "KROCORE_LOG_FILE";

// The file KROCORE_LOG_FILE names; false when none is named.
bool NamedLogFile(std::filesystem::path& path) { return utility::PathFromEnvironment(kLogFileVariable, path); }

bool LogFileNamed() {
    std::filesystem::path path;
    return NamedLogFile(path);
}

// The open log file, reopened when the variable names another file.
struct OpenLog {
    std::mutex mutex;
    // The path `file` was opened under; empty after a failed open. Guarded by the mutex, as `file`
    // is.
    std::filesystem::path path;
    LogFile file;
};

OpenLog& TheLog() {
    static OpenLog* log = new OpenLog;  // never destroyed: records may come from threads that outlive main
    return *log;
}

// Control characters are escaped so that each record stays on one line.
void AppendEscaped(std::string& out, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative and so less
        // than 0x20; as it is they pass through unchanged.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            // Four characters and the zero byte at most: byte 0x1b becomes \x1b.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
}

void AppendText(std::string& out, const char* text) {
    if (text) AppendEscaped(out, text, std::strlen(text));
}

// N comes from the array itself, so a field filled to its last byte without a zero is still read
// within bounds.
template <size_t N>
void AppendField(std::string& out, const char (&field)[N]) {
    AppendEscaped(out, field, strnlen(field, N));
}

// The casts match the exact type: a plain int is not an int64_t and prints as "?". An empty value
// prints nothing, leaving "key=".
void AppendValue(std::string& out, const boost::any& value) {
    if (const int64_t* number = boost::any_cast<int64_t>(&value)) {
        out += std::to_string(*number);
    } else if (const UTF8String* text = boost::any_cast<UTF8String>(&value)) {
        AppendEscaped(out, text->data(), text->size());
    } else if (!value.empty()) {
        out += "?";
    }
}

std::string FormatTime(const boost::posix_time::ptime& time) {
    std::string out = boost::posix_time::to_iso_extended_string(time);
    // A special value such as not-a-date-time is no moment in UTC, so it gets no zone letter.
    if (!time.is_special()) out += "Z";
    return out;
}

void AppendPlace(std::string& out, const char* file, size_t fileLength, int line, const char* function,
                 size_t functionLength) {
    out += "; at ";
    AppendEscaped(out, file, fileLength);
    out += ":" + std::to_string(line) + " in ";
    AppendEscaped(out, function, functionLength);
    out += "\n";
}

// One line: time, level, category, thread, message, fields, place.
std::string FormatRecord(const LogMessage& record) {
    std::string out = FormatTime(record.time);
    out += " [" + std::to_string(record.level) + "] ";
    AppendField(out, record.category);
    out += " (thread " + std::to_string(record.thread) + "): ";
    AppendField(out, record.message);
    // The first field follows "; " and later ones ", ", as in "text; a=1, b=2; at x.cpp:12 in f".
    const char* separator = "; ";
    for (const LogData& entry : record.data) {
        // Both must be empty to stop: an entry with a value but no key is still printed, as
        // "=value".
        if (entry.key[0] == '\0' && entry.value.empty()) break;  // the used entries come first
        out += separator;
        separator = ", ";
        AppendField(out, entry.key);
        out += "=";
        AppendValue(out, entry.value);
    }
    AppendPlace(out, record.file, strnlen(record.file, sizeof record.file), record.line, record.function,
                strnlen(record.function, sizeof record.function));
    return out;
}

}  // namespace

// True for a hook alone, even with no file named; ReportStructured asks this before it builds a
// record.
bool LoggingIsEnabled() { return seams::TakesRecords() || LogFileNamed(); }

void Log(boost::shared_ptr<LogMessage> record) {
    if (!record) return;
    if (seams::TakeRecord(record)) return;
    if (!LogFileNamed()) return;
    const std::string line = FormatRecord(*record);
    AppendToLogFile(line.data(), line.size());
}

bool AppendToLogFile(const char* text, size_t length) {
    OpenLog& log = TheLog();
    // Held from the look at the variable to the end of the write, so no thread can switch the file
    // while another is writing to it.
    std::lock_guard<std::mutex> lock(log.mutex);
    std::filesystem::path path;
    if (!NamedLogFile(path)) return false;
    // After a failed open the file stays closed, so the next call tries again, even for the same
    // path.
    if (!log.file.IsOpen() || log.path != path) {
        log.path = log.file.Open(path) ? path : std::filesystem::path();
    }
    // A log that cannot be written is given up silently: reporting must never
    // turn into a failure of its own.
    return log.file.IsOpen() && log.file.Append(text, length);
}

// Null texts are written as empty ones. The early check only saves the formatting; AppendToLogFile
// looks at the variable again.
void LogAssertion(const char* condition, const char* message, const char* file, int line, const char* function) {
    if (!LogFileNamed()) return;
    std::string out = FormatTime(boost::posix_time::microsec_clock::universal_time());
    out += " [assert] (thread " + std::to_string(threads::GetCurrentThreadID()) + "): ";
    AppendText(out, condition);
    out += "; message=";
    AppendText(out, message);
    AppendPlace(out, file ? file : "", file ? std::strlen(file) : 0, line, function ? function : "",
                function ? std::strlen(function) : 0);
    AppendToLogFile(out.data(), out.size());
}

}  // namespace logging
}  // namespace krocore
