#include "filesupport/PathText.h"

#include <string>

namespace krocore {
namespace filesupport {

namespace {

// A byte that is not part of well-formed UTF-8 travels as this base plus the byte.
constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kEscapeFirst = 0xDC80;
constexpr char16_t kEscapeLast = 0xDCFF;

}  // namespace

UTF16String NativeToUTF16(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    UTF16String result;
    result.reserve(bytes.size());
    size_t runStart = 0;  // first byte of the well-formed run not yet converted
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t codePoint = 0;
        size_t used = utility::DecodeUTF8(bytes.data() + i, bytes.size() - i, codePoint);
        if (used) {
            i += used;
            continue;
        }
        result += utility::UTF8to16(bytes.data() + runStart, i - runStart);
        // Only bytes 0x80..0xFF can be ill-formed, so the escape stays in U+DC80..U+DCFF.
        result.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
        runStart = ++i;
    }
    result += utility::UTF8to16(bytes.data() + runStart, bytes.size() - runStart);
    return result;
}

std::filesystem::path UTF16ToNative(const UTF16String& text) {
    std::string bytes;
    bytes.reserve(text.size());
    char encoded[4];
    for (size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        i += utility::DecodeUTF16(text.data() + i, text.size() - i, codePoint);
        if (codePoint >= kEscapeFirst && codePoint <= kEscapeLast) {
            bytes.push_back(static_cast<char>(codePoint - kEscapeBase));
            continue;
        }
        // No native name gives a lone surrogate; it has no bytes of its own.
        if (utility::IsSurrogate(codePoint)) codePoint = 0xFFFD;
        bytes.append(encoded, utility::EncodeUTF8(codePoint, encoded));
    }
    return std::filesystem::path(std::move(bytes));
}

std::string NativeToBytes(const std::filesystem::path& path) { return path.native(); }

}  // namespace filesupport
}  // namespace krocore
