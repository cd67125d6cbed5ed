/*
 * Turns raw bytes, times and lists into text fit for a console line or a JSON string. The two byte
 * filters do different jobs: ConsoleText escapes control bytes but lets malformed UTF-8 through,
 * while ValidUTF8 replaces malformed bytes but keeps control characters. The functions share no
 * state.
 */
#include "Texts.h"

#include <exception>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

namespace hub {

std::string ConsoleText(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xc3 would be negative, pass the test below and be
        // escaped.
        const unsigned char u = static_cast<unsigned char>(c);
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

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0.
size_t SequenceLength(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t length;
    unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
    if (c < 0x80) return 1;
    // 0xc0 and 0xc1 could only start overlong forms of ASCII, so they get 0, like a stray
    // continuation byte.
    if (c >= 0xc2 && c <= 0xdf) length = 2;
    else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        // A lower second byte would be an overlong form of a character below U+0800.
        if (c == 0xe0) low = 0xa0;
        if (c == 0xed) high = 0x9f;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        if (c == 0xf0) low = 0x90;
        // Above 0x8f the value would pass U+10FFFF, the last code point.
        if (c == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // The text ends inside the sequence; this also keeps the loop within the string.
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(s[i + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return 0;
    }
    return length;
}

}  // namespace

std::string ValidUTF8(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = SequenceLength(bytes, i);
        if (length == 0) {
            text += "\xef\xbf\xbd";
            // Skips one byte only, so a good character after a broken start survives: e2 82 41
            // gives two U+FFFD and "A".
            ++i;
        } else {
            text.append(bytes, i, length);
            i += length;
        }
    }
    return text;
}

std::string IsoUtc(int64_t secondsSince1970) {
    // Boost's calendar rather than gmtime_r, which Windows' C library lacks;
    // days and seconds apart, as a long may be 32 bits.
    int64_t days = secondsSince1970 / 86400, rest = secondsSince1970 % 86400;
    // Division rounds toward zero: -1 gives day 0, rest -1, which becomes day -1, rest 86399, or
    // 1969-12-31T23:59:59Z.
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

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

}  // namespace hub
