// Conversions between native path bytes and UTF-16. Bytes that are not valid
// UTF-8 are carried as lone surrogates U+DC80..U+DCFF, so a native path goes to
// UTF-16 and back unchanged.
#pragma once

#include <filesystem>

#include "krocore/utility/UTFString.h"

namespace krocore {
namespace filesupport {

UTF16String NativeToUTF16(const std::filesystem::path& path);
std::filesystem::path UTF16ToNative(const UTF16String& text);

}  // namespace filesupport
}  // namespace krocore
