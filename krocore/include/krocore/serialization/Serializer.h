// Text decoder template: Serializer<T>::FromUTF8String(text, length) gives a T.
#pragma once

namespace krocore {
namespace serialization {

template <class T>
struct Serializer;

}  // namespace serialization
}  // namespace krocore
