/*
 * Turns raw values into strings for the report and for file names. The functions share no state
 * and can be called in any order. Where a value cannot be put in its usual form, IsoUtc and
 * LastGitMessage return a plain substitute instead of failing.
 */
#include "SalvageTexts.h"

#include <exception>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace salvage {

std::string Hex(const git_oid& id) {
    // One byte more than the hex digits, for the terminating NUL that git_oid_tostr writes.
    char hex[GIT_OID_HEXSZ + 1];
    git_oid_tostr(hex, sizeof hex, &id);
    return hex;
}

std::string ConsoleText(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 letters survive; a newline becomes \x0a.
        if (u < 0x20 || u == 0x7f) {
            text += "\\x";
            text += kHex[u >> 4];
            text += kHex[u & 0xf];
        } else {
            text += c;
        }
    }
    return text;
}

std::string IsoUtc(int64_t secondsSince1970) {
    // Boost's calendar, as Windows' C library has no gmtime_r.
    int64_t days = secondsSince1970 / 86400, rest = secondsSince1970 % 86400;
    // Division truncates toward zero, so times before 1970 leave a negative rest. For -1, days 0
    // and rest -1 become days -1 and rest 86399: 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    try {
        const boost::posix_time::ptime time(
            boost::gregorian::date(1970, 1, 1) + boost::gregorian::days(static_cast<long>(days)),
            boost::posix_time::seconds(static_cast<long>(rest)));
        return boost::posix_time::to_iso_extended_string(time) + "Z";
    } catch (const std::exception&) {
        // Boost throws for dates outside its calendar; the bare count of seconds still tells the
        // reader something.
        return std::to_string(secondsSince1970) + " s";
    }
}

std::string UtcStampNow() {
    // Whole seconds only, so the stamp has no fraction; the ISO basic form has no colons, which
    // Windows forbids in file names.
    const boost::posix_time::ptime now = boost::posix_time::second_clock::universal_time();
    return boost::posix_time::to_iso_string(now) + "Z";
}

std::string LastGitMessage() {
    const git_error* error = git_error_last();
    return error && error->message ? error->message : "unknown libgit2 error";
}

}  // namespace salvage
