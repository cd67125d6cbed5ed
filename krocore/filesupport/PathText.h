// Conversions between native paths and UTF-16, and the bytes of a path.
// On POSIX a path is bytes: bytes that are not valid UTF-8 are carried as lone
// surrogates U+DC80..U+DCFF, so a native path goes to UTF-16 and back
// unchanged. On Windows a path is UTF-16 already and is copied as it is.
#pragma once

#include <filesystem>
#include <string>

#include "krocore/utility/UTFString.h"

namespace krocore {
namespace filesupport {

UTF16String NativeToUTF16(const std::filesystem::path& path);
std::filesystem::path UTF16ToNative(const UTF16String& text);
// The path as bytes, for messages, the console, C interfaces and byte order:
// the native bytes on POSIX, UTF-8 on Windows (a lone surrogate, which Windows
// names may hold, as its own three bytes, so that nothing is lost and the
// order of code points is kept).
std::string NativeToBytes(const std::filesystem::path& path);

}  // namespace filesupport
}  // namespace krocore
