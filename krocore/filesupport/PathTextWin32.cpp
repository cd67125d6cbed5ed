#include "filesupport/PathText.h"

namespace krocore {
namespace filesupport {

UTF16String NativeToUTF16(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    return UTF16String(text.begin(), text.end());
}

std::filesystem::path UTF16ToNative(const UTF16String& text) {
    return std::filesystem::path(std::wstring(text.begin(), text.end()));
}

std::string NativeToBytes(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    const std::u16string units(text.begin(), text.end());
    std::string bytes;
    bytes.reserve(units.size());
    char encoded[4];
    for (size_t i = 0; i < units.size();) {
        char32_t codePoint = 0;
        i += utility::DecodeUTF16(units.data() + i, units.size() - i, codePoint);
        bytes.append(encoded, utility::EncodeUTF8(codePoint, encoded));
    }
    return bytes;
}

}  // namespace filesupport
}  // namespace krocore
