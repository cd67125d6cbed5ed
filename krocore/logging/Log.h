// The core layer's log. Logging is on when the environment variable
// KROCORE_LOG_FILE names a file; each record is then appended as one readable
// line (UTC time, level, category, message, fields, source file and line,
// function). The variable is looked at on every call, so a change of it takes
// effect at the next record.
#pragma once

#include <cstddef>

#include <boost/shared_ptr.hpp>

#include "krocore/logging/LogMessage.h"

namespace krocore {
namespace logging {

bool LoggingIsEnabled();
// Takes a share of the record; may keep it after returning.
void Log(boost::shared_ptr<LogMessage> record);
// Appends `length` bytes of already formatted text to the log file. Returns
// false, writing nothing, when no log file is named. Thread-safe.
bool AppendToLogFile(const char* text, size_t length);
// Appends one line for a failed assertion, in the same readable form as the
// records, when a log file is named.
void LogAssertion(const char* condition, const char* message, const char* file, int line, const char* function);

}  // namespace logging
}  // namespace krocore
