// Conversions of the session properties record: decoding from the JSON text of
// the "properties" document (plain or wrapped in "SerializerWrappedObject") and
// encoding to a JSON object value. Decoding gives a whole record or throws:
// NotJSONError (a std::runtime_error) for text that is not JSON, boost::bad_any_cast for JSON of
// the wrong shape.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include <boost/any.hpp>

#include "dto/ProductionProperties.h"
#include "krocore/serialization/JSON.h"
#include "krocore/serialization/JSONConvert.h"
#include "krocore/serialization/Serializer.h"

namespace Oxalin {
namespace dto {

// The largest properties text that is decoded: far above any project's
// (theirs hold a name, a description, tags and a few settings).
constexpr size_t kMaxPropertiesBytes = 16u << 20;
// And at most one JSON value per kPropertiesBytesPerValue bytes of it on
// average, beyond the first kPropertiesFreeValues: each value costs the
// decoded tree about 150 bytes, so a text of tiny values ("", "", ...) would
// otherwise cost some 50 times its size.
constexpr size_t kPropertiesFreeValues = 65536;
constexpr size_t kPropertiesBytesPerValue = 16;

// A properties text past those bounds: refused, not decoded.
struct PropertiesTooLargeError : std::runtime_error {
    explicit PropertiesTooLargeError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace dto
}  // namespace Oxalin

namespace krocore {
namespace serialization {

template <>
struct JSONConvert<Oxalin::dto::ProductionProperties> {
    static Oxalin::dto::ProductionProperties FromJSON(const boost::any& json);
    // A new object: "name", "description", "tags", "commitId", always, then
    // every member of otherProperties with its shared value.
    static boost::any ToJSON(const Oxalin::dto::ProductionProperties& record);
    // The object's members, values shared, less the known keys and the empty key.
    static JSONObject CopyPropertiesAndStripKnownFieldNames(const boost::any& json);
};

template <>
struct Serializer<Oxalin::dto::ProductionProperties> {
    // `length` counts the text's bytes plus its terminating zero when it has
    // one: a last counted byte of zero makes the text end at its first zero.
    // Throws Oxalin::dto::PropertiesTooLargeError past the bounds above.
    static Oxalin::dto::ProductionProperties FromUTF8String(const unsigned char* text, size_t length);
};

}  // namespace serialization
}  // namespace krocore
