// Time conversions and texts of the recovery. Local time follows the TZ
// environment variable on POSIX and the system's time zone on Windows.
#pragma once

#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

namespace tandrels {

// Makes local time that of the system's setting, once at start-up. On Windows
// the C library would read TZ in a syntax of its own (under Wine it holds the
// host's zone name, which it misreads), while Windows itself knows the zone;
// so TZ is cleared for this process. Nothing to do on POSIX.
void UseSystemTimeZone();
// UTC to local time. Throws std::out_of_range "Cannot convert dates prior to
// Jan 1, 1970" for earlier times.
boost::posix_time::ptime ToLocalTime(const boost::posix_time::ptime& utc);
// The current UTC time in whole seconds.
boost::posix_time::ptime CurrentUTCSeconds();
// YYYY-MM-DDThh:mm:ss (six fraction digits only when there is a fraction).
std::string IsoText(const boost::posix_time::ptime& time);
// The date-time library's default stream form: 2017-Oct-05 14:03:22.
std::string StreamText(const boost::posix_time::ptime& time);

}  // namespace tandrels
