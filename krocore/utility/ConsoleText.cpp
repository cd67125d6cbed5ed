/*
 * Both functions walk bytes with DecodeUTF8, one code point at a time. A result of 0 marks a byte
 * that cannot be decoded; that single byte is replaced and decoding resumes at the next.
 */
#include "krocore/utility/ConsoleText.h"

#include <cstdio>

#include "krocore/utility/UTFString.h"

namespace krocore {
namespace utility {

std::string ConsoleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    const auto escape = [&shown](unsigned value) {
        // Backslash, x, two digits and the terminating zero; the mask below keeps it to two
        // digits.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", value & 0xFFu);
        shown += hex;
    };
    size_t i = 0;
    while (i < text.size()) {
        char32_t codePoint = 0;
        const size_t used = DecodeUTF8(text.data() + i, text.size() - i, codePoint);
        if (used == 0) {
            escape(static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        // C1 controls count too: U+009B, stored as C2 9B, comes out as \x9b.
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) {
            escape(static_cast<unsigned>(codePoint));
        } else {
            shown.append(text.substr(i, used));
        }
        i += used;
    }
    return shown;
}

std::string ValidUTF8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t codePoint = 0;
        const size_t used = DecodeUTF8(text.data() + i, text.size() - i, codePoint);
        if (used == 0) {
            // U+FFFD in UTF-8: one bad byte becomes three, so `valid` can outgrow its reservation.
            valid += "\xef\xbf\xbd";
            ++i;
        } else {
            valid.append(text.substr(i, used));
            i += used;
        }
    }
    return valid;
}

}  // namespace utility
}  // namespace krocore
