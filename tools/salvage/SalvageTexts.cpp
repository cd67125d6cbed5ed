#include "SalvageTexts.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace salvage {

std::string Hex(const git_oid& id) {
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, &id);
    return hex;
}

std::string UtcStampNow() {
    const boost::posix_time::ptime now = boost::posix_time::second_clock::universal_time();
    return boost::posix_time::to_iso_string(now) + "Z";
}

}  // namespace salvage
