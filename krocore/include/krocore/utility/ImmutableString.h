// Shared, immutable UTF-8 text: a zero-terminated data pointer and a byte length.
// CreateStatic wraps a literal without copying; CreateDynamic copies. Copies of
// an ImmutableString share one buffer. The empty value points at sNullString.
#pragma once

#include <cstddef>
#include <cstring>

#include <boost/shared_ptr.hpp>

#include "krocore/utility/UTFString.h"

namespace krocore {
namespace utility {

class ImmutableString {
public:
    static const char sNullString[1];

    ImmutableString() noexcept = default;  // the empty text

    // `literal` must live for the whole run; it is not copied.
    static ImmutableString CreateStatic(const char* literal);
    // Copies every byte of `text` (zero bytes included) and adds a terminating zero.
    static ImmutableString CreateDynamic(const UTF8String& text);
    static ImmutableString CreateDynamic(const char* data, size_t length);

    const char* Data() const noexcept { return mData; }  // zero-terminated
    size_t Length() const noexcept { return mLength; }   // bytes, without the terminating zero
    bool Empty() const noexcept { return mLength == 0; }
    UTF8String ToUTF8String() const { return UTF8String(mData, mLength); }

    // Byte-wise equality over the whole length.
    bool operator==(const ImmutableString& other) const noexcept {
        return mLength == other.mLength && std::memcmp(mData, other.mData, mLength) == 0;
    }
    bool operator!=(const ImmutableString& other) const noexcept { return !(*this == other); }

private:
    boost::shared_ptr<const UTF8String> mOwner;  // empty for static and empty texts
    const char* mData = sNullString;
    size_t mLength = 0;
};

}  // namespace utility
}  // namespace krocore
