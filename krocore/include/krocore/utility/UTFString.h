// The two text types of the core layer and their conversions.
// UTF8String holds UTF-8 bytes; UTF16String holds UTF-16 code units.
// Both live on the small-block allocator.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

#include "krocore/utility/SmallBlockAllocator.h"

namespace krocore {

using UTF8String = std::basic_string<char, std::char_traits<char>, utility::STLAllocator<char>>;
using UTF16String = std::basic_string<char16_t, std::char_traits<char16_t>, utility::STLAllocator<char16_t>>;

// Writes into a UTF8String; str() gives the text written so far.
using oUTF8StringStream = std::basic_ostringstream<char, std::char_traits<char>, utility::STLAllocator<char>>;

namespace utility {

// Widens `length` ASCII bytes to UTF-16, one code unit per byte.
UTF16String AsciiToUTF16(const char* text, size_t length);
UTF16String AsciiToUTF16(const char* text);  // up to the terminating zero

// UTF-16 to UTF-8 over all of Unicode (surrogate pairs become one 4-byte
// sequence). A lone surrogate becomes U+FFFD.
UTF8String UTF16to8(const UTF16String& text);
// UTF-8 to UTF-16 (4-byte sequences become surrogate pairs). Each byte that is
// not part of a well-formed sequence becomes U+FFFD.
UTF16String UTF8to16(const UTF8String& text);
UTF16String UTF8to16(const char* text, size_t length);

// `text` with the three-byte form of every surrogate (ED A0..BF xx, which
// JSON text makes of an escaped lone surrogate) replaced by U+FFFD, so that
// it is well-formed UTF-8 for text files and the console.
UTF8String WithSurrogatesReplaced(const UTF8String& text);

// The building blocks of the conversions, for code that carries ill-formed
// bytes its own way. DecodeUTF8 gives the length of the well-formed sequence
// at `text` (at most `length` bytes are looked at) and stores its code point;
// 0, leaving `codePoint` untouched, when the bytes there are ill-formed.
size_t DecodeUTF8(const char* text, size_t length, char32_t& codePoint);
// Writes the UTF-8 form of a Unicode scalar value into `out`; returns its length.
size_t EncodeUTF8(char32_t codePoint, char out[4]);
// The code point at `text` (`length` > 0 units): a surrogate pair gives its
// scalar value and 2; any other unit, a lone surrogate included, itself and 1.
size_t DecodeUTF16(const char16_t* text, size_t length, char32_t& codePoint);
// True for U+D800..U+DFFF, which DecodeUTF16 gives only for a lone surrogate.
constexpr bool IsSurrogate(char32_t codePoint) { return codePoint >= 0xD800 && codePoint <= 0xDFFF; }

}  // namespace utility
}  // namespace krocore
