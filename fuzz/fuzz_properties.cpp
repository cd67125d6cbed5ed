// Decodes arbitrary bytes as a "properties" document, both as counted text and
// as zero-terminated text the way the store hands a blob over. Any record that
// decodes must encode to text that parses, and that text must decode back to
// the same record. A broken property stops the run with a trap.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "dto/ProductionProperties.h"
#include "dto/ProductionPropertiesJSON.h"
#include "krocore/serialization/JSON.h"

namespace {

using krocore::UTF8String;
using krocore::serialization::GetJSONUTF8String;
using krocore::serialization::JSONConvert;
using krocore::serialization::JSONEqual;
using krocore::serialization::JSONObject;
using krocore::serialization::JSONParse;
using krocore::serialization::Serializer;
using Oxalin::dto::ProductionProperties;


void Require(bool holds) {
    if (!holds) __builtin_trap();
}

bool SameOtherProperties(const JSONObject& a, const JSONObject& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || !i->second || !j->second || !JSONEqual(*i->second, *j->second)) return false;
    }
    return true;
}

// ImmutableString compares every byte over its length, zero bytes included.
bool SameRecord(const ProductionProperties& a, const ProductionProperties& b) {
    return a.name == b.name && a.description == b.description && a.tags == b.tags && a.commitId == b.commitId &&
           SameOtherProperties(a.otherProperties, b.otherProperties);
}

bool Decode(const unsigned char* text, size_t length, ProductionProperties& record) {
    try {
        record = Serializer<ProductionProperties>::FromUTF8String(text, length);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CheckRoundTrip(const unsigned char* text, size_t length) {
    ProductionProperties first;
    if (!Decode(text, length, first)) return;

    // Encoding has no failure of its own: an exception here ends the run.
    const UTF8String encoded = GetJSONUTF8String(JSONConvert<ProductionProperties>::ToJSON(first), false);
    Require(JSONParse(encoded.data(), encoded.size()) != nullptr);

    ProductionProperties second;
    Require(Decode(reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(), second));
    Require(SameRecord(first, second));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A last byte of zero would make the counted form read as terminated text.
    if (size > 0 && data[size - 1] != 0) CheckRoundTrip(data, size);

    std::vector<unsigned char> terminated(data, data + size);
    terminated.push_back(0);
    CheckRoundTrip(terminated.data(), terminated.size());
    return 0;
}
