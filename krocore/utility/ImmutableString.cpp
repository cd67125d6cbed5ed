/*
 * Builds strings that either point at a literal or share a heap copy through mOwner; empty input
 * gives a default-constructed object.
 */
#include "krocore/utility/ImmutableString.h"

#include <boost/make_shared.hpp>

namespace krocore {
namespace utility {

const char ImmutableString::sNullString[1] = {'\0'};

// Keeps only the pointer, so `literal` must outlive the result and its copies.
ImmutableString ImmutableString::CreateStatic(const char* literal) {
    ImmutableString result;
    if (literal && *literal) {
        result.mData = literal;
        result.mLength = std::strlen(literal);
    }
    return result;
}

ImmutableString ImmutableString::CreateDynamic(const UTF8String& text) {
    return CreateDynamic(text.data(), text.size());
}

ImmutableString ImmutableString::CreateDynamic(const char* data, size_t length) {
    ImmutableString result;
    if (length == 0) return result;
    // std::basic_string keeps a zero after its last byte, so data() is zero-terminated.
    auto owner = boost::allocate_shared<const UTF8String>(STLAllocator<UTF8String>(), data, length);
    // Read before `owner` is moved from; the move leaves the string where it is, so mData stays
    // valid.
    result.mData = owner->data();
    result.mLength = length;
    result.mOwner = std::move(owner);
    return result;
}

}  // namespace utility
}  // namespace krocore
