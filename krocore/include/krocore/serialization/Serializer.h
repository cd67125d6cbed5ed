// Text decoder template: Serializer<T>::FromUTF8String(text, length) gives a T.
#pragma once

#include <stdexcept>

namespace krocore {
namespace serialization {

// What a decoder throws for text that is not JSON at all, as against JSON of
// the wrong shape (boost::bad_any_cast), so that callers tell them apart by
// kind.
struct NotJSONError : std::runtime_error {
    NotJSONError() : std::runtime_error("JSON not well-formed") {}
};

template <class T>
struct Serializer;

}  // namespace serialization
}  // namespace krocore
