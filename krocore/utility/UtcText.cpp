#include "krocore/utility/UtcText.h"

#include <exception>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace krocore {
namespace utility {

std::string IsoUtc(int64_t secondsSince1970) {
    // Boost's calendar rather than gmtime_r, which Windows' C library lacks;
    // days and seconds apart, as a long may be 32 bits.
    int64_t days = secondsSince1970 / 86400, rest = secondsSince1970 % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    try {
        const boost::posix_time::ptime time(
            boost::gregorian::date(1970, 1, 1) + boost::gregorian::days(static_cast<long>(days)),
            boost::posix_time::seconds(static_cast<long>(rest)));
        return boost::posix_time::to_iso_extended_string(time) + "Z";
    } catch (const std::exception&) {  // outside the calendar's years
        return std::to_string(secondsSince1970) + " s";
    }
}

}  // namespace utility
}  // namespace krocore
