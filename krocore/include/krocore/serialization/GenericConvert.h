// Generic member conversions between records and JSON objects: reading an
// optional or required member into a field, adding a field as a member, and
// the converters between JSON arrays of strings and ImmutableString vectors.
// A member of another kind than the field needs fails with boost::bad_any_cast.
#pragma once

#include <vector>

#include <boost/any.hpp>

#include "krocore/serialization/JSON.h"
#include "krocore/serialization/JSONConvert.h"
#include "krocore/utility/ImmutableString.h"
#include "krocore/utility/SmallBlockAllocator.h"

namespace krocore {
namespace serialization {

using ImmutableStringVector = std::vector<utility::ImmutableString, utility::STLAllocator<utility::ImmutableString>>;

// The member's value as a T; the field type's empty value when the lookup gives none.
template <class T>
T ExtractPropertyFromObject(const JSONObject& object, const char* key);

template <>
utility::ImmutableString ExtractPropertyFromObject<utility::ImmutableString>(const JSONObject& object,
                                                                             const char* key);
template <>
ImmutableStringVector ExtractPropertyFromObject<ImmutableStringVector>(const JSONObject& object, const char* key);

// Replaces `field` only when the object has the key; a null member counts as absent.
template <class T>
void ExtractOptionalPropertyFromObjectGeneric(const JSONObject& object, const char* key, T& field) {
    if (ObjectHasProperty(object, key, false)) field = ExtractPropertyFromObject<T>(object, key);
}

// Adds `value` to the object held by `object` as the member `key`.
template <class T>
void AddToObjectGeneric(boost::any& object, const char* key, const T& value);

// As a JSON string of all the text's bytes, zero bytes included.
template <>
void AddToObjectGeneric<utility::ImmutableString>(boost::any& object, const char* key,
                                                  const utility::ImmutableString& value);

template <>
struct JSONConvertStdVector<utility::ImmutableString> {
    // Appends the strings of the array held by `json` to `out`, in order.
    static void FromJSON(const boost::any& json, ImmutableStringVector& out);
};

template <>
struct JSONConvertStdContainer<utility::ImmutableString> {
    // A new array with one JSON string per element, in order.
    static boost::any ToJSON(const ImmutableStringVector& elements);
};

template <>
struct JSONConvert<ImmutableStringVector> {
    static boost::any ToJSON(const ImmutableStringVector& elements) {
        return JSONConvertStdContainer<utility::ImmutableString>::ToJSON(elements);
    }
};

}  // namespace serialization
}  // namespace krocore
