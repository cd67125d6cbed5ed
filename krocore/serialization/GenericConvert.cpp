/*
 * Fits ImmutableString and vectors of it into the generic JSON conversions by way of UTF8String,
 * the type a string has in the value tree. Reading gives an empty result for a member that is
 * absent or holds no value, and throws bad_any_cast for a value of another kind. Writing copies
 * each text through ToJSONString before it enters the tree.
 */
#include "krocore/serialization/GenericConvert.h"

#include <boost/throw_exception.hpp>

namespace krocore {
namespace serialization {

using utility::ImmutableString;

namespace {

// A JSON string of all the text's bytes: Data() is not cut at a zero byte.
boost::any ToJSONString(const ImmutableString& text) {
    return UTF8String(text.Data(), text.Length());
}

}  // namespace

template <>
ImmutableString ExtractPropertyFromObject<ImmutableString>(const JSONObject& object, const char* key) {
    const JSONValuePtr value = GetVariantInObject(object, key);
    // A JSON null is a JSONLiteral, not an empty value, so it passes this test and the cast below
    // throws.
    if (!value || value->empty()) return ImmutableString();
    return ImmutableString::CreateDynamic(boost::any_cast<const UTF8String&>(*value));
}

template <>
ImmutableStringVector ExtractPropertyFromObject<ImmutableStringVector>(const JSONObject& object, const char* key) {
    ImmutableStringVector result;
    const JSONValuePtr value = GetVariantInObject(object, key);
    if (value && !value->empty()) JSONConvertStdVector<ImmutableString>::FromJSON(*value, result);
    return result;
}

template <>
void AddToObjectGeneric<ImmutableString>(boost::any& object, const char* key, const ImmutableString& value) {
    AddToObject(object, key, ToJSONString(value));
}

void JSONConvertStdVector<ImmutableString>::FromJSON(const boost::any& json, ImmutableStringVector& out) {
    const JSONArray& array = boost::any_cast<const JSONArray&>(json);
    // Elements are added after those already in `out`; when one throws, the ones before it stay
    // there.
    out.reserve(out.size() + array.size());
    for (const JSONValuePtr& element : array) {
        // A missing element pointer is no string either.
        if (!element) boost::throw_exception(boost::bad_any_cast());
        out.push_back(ImmutableString::CreateDynamic(boost::any_cast<const UTF8String&>(*element)));
    }
}

boost::any JSONConvertStdContainer<ImmutableString>::ToJSON(const ImmutableStringVector& elements) {
    // Starts as an array so that AppendToArray finds the type it needs, and no elements still give
    // an empty array.
    boost::any result = JSONArray();
    for (const ImmutableString& element : elements) AppendToArray(result, ToJSONString(element));
    return result;
}

}  // namespace serialization
}  // namespace krocore
