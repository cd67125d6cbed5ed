/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Each direction is a loop that
 * decodes at the current position, encodes the result into the output, and advances by the count
 * the decoder returned. Malformed input never stops a conversion: U+FFFD takes the place of what
 * cannot be decoded or is a lone surrogate. The functions share no state beyond constants.
 */
#include "krocore/utility/UTFString.h"

#include <cstring>

namespace krocore {
namespace utility {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUTF16(UTF16String& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        // U+1F600 leaves 0xF600 here: its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200,
        // give 0xDE00.
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

}  // namespace

UTF16String AsciiToUTF16(const char* text, size_t length) {
    UTF16String result;
    result.reserve(length);
    // The cast keeps a byte from 0x80 up from being sign-extended where char is signed: 0xE9
    // becomes U+00E9, not U+FFE9.
    for (size_t i = 0; i < length; ++i) result.push_back(static_cast<unsigned char>(text[i]));
    return result;
}

UTF16String AsciiToUTF16(const char* text) { return text ? AsciiToUTF16(text, std::strlen(text)) : UTF16String(); }

// Returns the bytes used, or 0 for empty, cut-off or malformed input, in which case codePoint
// keeps the caller's value.
size_t DecodeUTF8(const char* text, size_t length, char32_t& codePoint) {
    if (length == 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // The well-formed sequences: the lead byte fixes the length and the range
    // of the second byte, which is what rules out overlong forms, encoded
    // surrogates and values above U+10FFFF.
    size_t count;
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        value = lead & 0x07;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        return 0;
    }
    if (length < count) return 0;
    if (p[1] < secondLow || p[1] > secondHigh) return 0;
    for (size_t i = 1; i < count; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (p[i] & 0x3F);
    }
    codePoint = value;
    return count;
}

// Writes no terminating zero and checks nothing: a surrogate would come out as three bytes, so
// UTF16to8 replaces it first.
size_t EncodeUTF8(char32_t codePoint, char out[4]) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// Needs at least one unit, as text[0] is read whatever the length. An unpaired surrogate is
// returned as it stands, for the caller to deal with.
size_t DecodeUTF16(const char16_t* text, size_t length, char32_t& codePoint) {
    if (IsHighSurrogate(text[0]) && length > 1 && IsLowSurrogate(text[1])) {
        codePoint = 0x10000 + ((static_cast<char32_t>(text[0]) - 0xD800) << 10) + (text[1] - 0xDC00);
        return 2;
    }
    codePoint = text[0];
    return 1;
}

UTF8String UTF16to8(const UTF16String& text) {
    UTF8String result;
    result.reserve(text.size());
    char bytes[4];
    for (size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        i += DecodeUTF16(text.data() + i, text.size() - i, codePoint);
        result.append(bytes, EncodeUTF8(IsSurrogate(codePoint) ? kReplacement : codePoint, bytes));
    }
    return result;
}

UTF16String UTF8to16(const char* text, size_t length) {
    UTF16String result;
    // Enough for any input, since no sequence yields more units than it has bytes: four bytes make
    // two units, one bad byte makes one.
    result.reserve(length);
    size_t i = 0;
    while (i < length) {
        char32_t codePoint = kReplacement;
        size_t used = DecodeUTF8(text + i, length - i, codePoint);
        AppendUTF16(result, used ? codePoint : kReplacement);
        // A bad sequence costs one byte only, so decoding picks up again at the next: E2 82 41
        // gives two replacements, then "A".
        i += used ? used : 1;
    }
    return result;
}

UTF16String UTF8to16(const UTF8String& text) { return UTF8to16(text.data(), text.size()); }

UTF8String WithSurrogatesReplaced(const UTF8String& text) {
    UTF8String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // With fewer than three bytes left this is 0, so a cut-off sequence at the end is copied
        // unchanged.
        const unsigned char next = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // ED followed by A0 to BF is how U+D800 to U+DFFF look when encoded. The replacement is
        // three bytes too, so the text keeps its length; other malformed bytes pass through.
        if (c == 0xED && next >= 0xA0 && next <= 0xBF) {
            out += "\xEF\xBF\xBD";
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace utility
}  // namespace krocore
