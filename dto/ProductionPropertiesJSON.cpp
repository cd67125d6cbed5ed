#include "dto/ProductionPropertiesJSON.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/make_shared.hpp>

#include "krocore/serialization/GenericConvert.h"

namespace krocore {
namespace serialization {

using Oxalin::dto::ProductionProperties;

namespace {

const char kName[] = "name";
const char kDescription[] = "description";
const char kTags[] = "tags";
const char kCommitId[] = "commitId";
const char kWrapper[] = "SerializerWrappedObject";

}  // namespace

ProductionProperties JSONConvert<ProductionProperties>::FromJSON(const boost::any& json) {
    ProductionProperties record;
    const JSONObject& object = boost::any_cast<const JSONObject&>(json);
    ExtractOptionalPropertyFromObjectGeneric(object, kName, record.name);
    ExtractOptionalPropertyFromObjectGeneric(object, kDescription, record.description);
    // The name and description reach text files and the console, which need
    // well-formed UTF-8: an escaped lone surrogate in them becomes U+FFFD.
    for (utility::ImmutableString* text : {&record.name, &record.description}) {
        const UTF8String original = text->ToUTF8String();
        const UTF8String replaced = utility::WithSurrogatesReplaced(original);
        if (replaced != original) *text = utility::ImmutableString::CreateDynamic(replaced);
    }
    ExtractOptionalPropertyFromObjectGeneric(object, kTags, record.tags);
    ExtractOptionalPropertyFromObjectGeneric(object, kCommitId, record.commitId);
    record.otherProperties = CopyPropertiesAndStripKnownFieldNames(json);
    return record;
}

JSONObject JSONConvert<ProductionProperties>::CopyPropertiesAndStripKnownFieldNames(const boost::any& json) {
    JSONObject result = boost::any_cast<const JSONObject&>(json);
    for (const char* key : {kName, kDescription, kTags, kCommitId, ""}) result.erase(UTF8String(key));
    return result;
}

boost::any JSONConvert<ProductionProperties>::ToJSON(const ProductionProperties& record) {
    boost::any result = JSONObject();
    AddToObjectGeneric(result, kName, record.name);
    AddToObjectGeneric(result, kDescription, record.description);
    AddToObject(result, kTags, JSONConvert<ImmutableStringVector>::ToJSON(record.tags));
    AddToObjectGeneric(result, kCommitId, record.commitId);
    for (const auto& member : record.otherProperties) AddToObject(result, member.first, member.second);
    // A record that carries a member named like the wrapper came from a
    // document wrapped twice. Written plainly, the next read would take that
    // member for the wrapper and lose the record; written wrapped once, it
    // reads back as itself.
    if (record.otherProperties.count(UTF8String(kWrapper)) != 0) {
        boost::any wrapped = JSONObject();
        AddToObject(wrapped, UTF8String(kWrapper), boost::make_shared<boost::any>(std::move(result)));
        return wrapped;
    }
    return result;
}

ProductionProperties Serializer<ProductionProperties>::FromUTF8String(const unsigned char* text, size_t length) {
    using Oxalin::dto::PropertiesTooLargeError;
    // A length of 0 has no last byte to look at; it parses as no text at all.
    const size_t bytes = (length == 0 || text[length - 1] != 0)
                             ? length
                             : std::strlen(reinterpret_cast<const char*>(text));
    if (bytes > Oxalin::dto::kMaxPropertiesBytes)
        throw PropertiesTooLargeError("the properties are " + std::to_string(bytes) + " bytes, more than the " +
                                      std::to_string(Oxalin::dto::kMaxPropertiesBytes) + " that are read");
    const size_t maxValues =
        Oxalin::dto::kPropertiesFreeValues + bytes / Oxalin::dto::kPropertiesBytesPerValue;
    bool exceeded = false;
    const JSONValuePtr parsed =
        JSONParseBounded(reinterpret_cast<const char*>(text), bytes, maxValues, exceeded);
    if (exceeded)
        throw PropertiesTooLargeError("the properties hold more than " + std::to_string(maxValues) +
                                      " JSON values in " + std::to_string(bytes) + " bytes, more than are read");
    if (!parsed || parsed->empty()) throw NotJSONError();

    // One level of wrapping only: a wrapper inside the wrapper is an ordinary member.
    const boost::any* value = parsed.get();
    JSONValuePtr inner;
    if (const JSONObject* object = boost::any_cast<JSONObject>(value)) {
        inner = GetVariantInObject(*object, kWrapper);
        if (inner) value = inner.get();
    }
    return JSONConvert<ProductionProperties>::FromJSON(*value);
}

}  // namespace serialization
}  // namespace krocore
