// The core layer's log. Logging is on when the environment variable
// KROCORE_LOG_FILE names a file; each record is then appended as one readable
// line (UTC time, level, category, message, fields, source file and line,
// function).
#pragma once

#include <boost/shared_ptr.hpp>

#include "krocore/logging/LogMessage.h"

namespace krocore {
namespace logging {

bool LoggingIsEnabled();
// Takes a share of the record; may keep it after returning.
void Log(boost::shared_ptr<LogMessage> record);

}  // namespace logging
}  // namespace krocore
