/*
 * Wraps the date-time library's clock, zone conversion and text forms, so that callers need only
 * its ptime type.
 */
#include "localtime.h"

#include <sstream>

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace tandrels {

// The offset is the one in force at `utc` itself, so a summer time converted in winter still gets
// summer time.
boost::posix_time::ptime ToLocalTime(const boost::posix_time::ptime& utc) {
    return boost::date_time::c_local_adjustor<boost::posix_time::ptime>::utc_to_local(utc);
}

boost::posix_time::ptime CurrentUTCSeconds() { return boost::posix_time::second_clock::universal_time(); }

std::string IsoText(const boost::posix_time::ptime& time) { return boost::posix_time::to_iso_extended_string(time); }

std::string StreamText(const boost::posix_time::ptime& time) {
    std::ostringstream out;
    out << time;
    return out.str();
}

}  // namespace tandrels
