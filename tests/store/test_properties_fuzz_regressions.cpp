// Inputs that fuzz/fuzz_properties found to break decoding followed by
// re-encoding of the session properties. The property each one broke: the
// re-encoded text decodes again, to the very record it was made from.
#include <gtest/gtest.h>

#include <string>

#include <boost/any.hpp>

#include "dto/ProductionProperties.h"
#include "dto/ProductionPropertiesJSON.h"
#include "krocore/serialization/JSON.h"

namespace {

using krocore::UTF8String;
using krocore::serialization::GetJSONUTF8String;
using krocore::serialization::JSONConvert;
using krocore::serialization::JSONEqual;
using krocore::serialization::Serializer;
using krocore::utility::ImmutableString;
using Oxalin::dto::ProductionProperties;

struct Found {
    const char* label;
    std::string text;
};

void PrintTo(const Found& found, std::ostream* os) { *os << found.label; }

// Counted as the store hands a blob over: the bytes and the zero after them.
ProductionProperties Decode(const std::string& text) {
    return Serializer<ProductionProperties>::FromUTF8String(reinterpret_cast<const unsigned char*>(text.c_str()),
                                                            text.size() + 1);
}

std::string Encode(const ProductionProperties& record) {
    const UTF8String text = GetJSONUTF8String(JSONConvert<ProductionProperties>::ToJSON(record), false);
    return std::string(text.data(), text.size());
}

std::string Bytes(const ImmutableString& s) { return std::string(s.Data(), s.Length()); }

void ExpectSameRecord(const ProductionProperties& expected, const ProductionProperties& actual) {
    EXPECT_EQ(Bytes(actual.name), Bytes(expected.name));
    EXPECT_EQ(Bytes(actual.description), Bytes(expected.description));
    EXPECT_TRUE(actual.tags == expected.tags);
    EXPECT_EQ(Bytes(actual.commitId), Bytes(expected.commitId));
    ASSERT_EQ(actual.otherProperties.size(), expected.otherProperties.size());
    for (const auto& member : expected.otherProperties) {
        const auto other = actual.otherProperties.find(member.first);
        ASSERT_NE(other, actual.otherProperties.end()) << "member lost: " << member.first;
        ASSERT_TRUE(member.second && other->second);
        EXPECT_TRUE(JSONEqual(*member.second, *other->second)) << "member changed: " << member.first;
    }
}

class PropertiesFuzzRegression : public ::testing::TestWithParam<Found> {};

// A document wrapped twice decodes to a record that carries
// "SerializerWrappedObject" as an ordinary member. Encoding writes that member
// back at the top level, where the next decode takes it for the wrapper: it
// reads the inner record instead, or fails with boost::bad_any_cast when the
// member holds no object. A project rescued from such a document would be left
// with properties that name it otherwise or cannot be read at all, so such a
// record is written wrapped once.
TEST_P(PropertiesFuzzRegression, ReencodedRecordDecodesToItself) {
    const ProductionProperties first = Decode(GetParam().text);
    const std::string encoded = Encode(first);
    ProductionProperties second;
    ASSERT_NO_THROW(second = Decode(encoded)) << encoded;
    ExpectSameRecord(first, second);
}

// clang-format off
const Found kFound[] = {
    {"WrappedTwiceOverARecord", R"({"SerializerWrappedObject":{"SerializerWrappedObject":{"name":"C"}}})"},
    {"WrappedTwiceOverANumber", R"({"SerializerWrappedObject":{"name":"A","SerializerWrappedObject":5}})"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Found, PropertiesFuzzRegression, ::testing::ValuesIn(kFound),
                         [](const ::testing::TestParamInfo<Found>& info) { return std::string(info.param.label); });

}  // namespace
