// The session properties record: decoding the "properties" text, re-encoding
// it, decoding the re-encoded text again, and what a copy of the record shares.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/exception/exception.hpp>

#include "dto/ProductionProperties.h"
#include "dto/ProductionPropertiesJSON.h"
#include "krocore/serialization/GenericConvert.h"
#include "krocore/serialization/JSON.h"

namespace {

using krocore::UTF8String;
using krocore::serialization::GetJSONUTF8String;
using krocore::serialization::GetVariantInObject;
using krocore::serialization::JSONConvert;
using krocore::serialization::JSONEqual;
using krocore::serialization::JSONObject;
using krocore::serialization::JSONParse;
using krocore::serialization::Serializer;
using krocore::utility::ImmutableString;
using Oxalin::dto::ProductionProperties;

// Compared with what() character for character, so a Boost release that words this message
// differently fails the BadAnyCast rows even when the decoder still throws the right type.
const char kBadCast[] = "boost::bad_any_cast: failed conversion using boost::any_cast";

// Selects the branch of DecodesAndReencodes. With BadAnyCast or NotJSON the test returns before it
// looks at the expected fields, which is why those rows leave them empty.
enum class Outcome { Record, BadAnyCast, NotJSON };

// Counted as the store hands a blob over: the bytes and the zero after them.
constexpr size_t kWithTerminator = static_cast<size_t>(-1);

// Rows fill this aggregate by position, so moving or inserting a field shifts the values of the
// rows in kCases. The text is a std::string because some inputs hold zero bytes; such a row must
// give the constructor a count, or the literal would end at its first zero.
struct Case {
    const char* label;
    std::string text;
    // The byte count given to the decoder, which may differ from the size of the text. The row
    // with XYZ passes 12, the size of {"name":"A"} alone, so the decoder is told nothing of the
    // letters behind it.
    size_t length;  // kWithTerminator: text.size() + 1
    Outcome outcome;
    // Raw bytes after decoding, with escapes resolved: the two characters \n in the JSON text are
    // one line feed here.
    std::string name, description;
    std::vector<std::string> tags;
    std::string commitId;
    // Compared as a vector, so order counts: a row must list the keys as the map iterates them,
    // for example "x" before the bytes ED A0 80.
    std::vector<std::string> otherKeys;  // in map order
    // Compared as exact text. Known and unknown members are merged into one sorted sequence, so
    // "arr" stands before "commitId" and "x" after "tags".
    std::string encoded;                 // compact text of the re-encoded record
};

// Copies by length, not up to a zero: the name a\0b must come back as three bytes, and a copy from
// the bare pointer would stop after "a".
std::string Bytes(const ImmutableString& s) { return std::string(s.Data(), s.Length()); }

ProductionProperties Decode(const std::string& text, size_t length = kWithTerminator) {
    // Counting one byte past size() stays in bounds because c_str() guarantees a zero there. A row
    // with its own length passes through unchanged: 14 for {"name":"A"} x is the whole text with
    // no zero counted.
    if (length == kWithTerminator) length = text.size() + 1;
    return Serializer<ProductionProperties>::FromUTF8String(reinterpret_cast<const unsigned char*>(text.c_str()),
                                                            length);
}

// Takes the same two steps in each test, record to JSON value and value to text, so the expected
// strings can be compared without regard to whitespace settings: the false argument gives text
// with none added.
std::string Encode(const ProductionProperties& record) {
    const UTF8String text = GetJSONUTF8String(JSONConvert<ProductionProperties>::ToJSON(record), false);
    return std::string(text.data(), text.size());
}

// Returns void because the ASSERT macros leave the function with a plain return. They end this
// helper and not the calling test, so nothing that relies on equality should follow a call.
void ExpectSameRecord(const ProductionProperties& expected, const ProductionProperties& actual) {
    EXPECT_EQ(Bytes(actual.name), Bytes(expected.name));
    EXPECT_EQ(Bytes(actual.description), Bytes(expected.description));
    EXPECT_TRUE(actual.tags == expected.tags);
    EXPECT_EQ(Bytes(actual.commitId), Bytes(expected.commitId));
    // Equal sizes together with the lookup below prove equal key sets. With {x,y} against {x,z}
    // the sizes agree and the search for y fails; without the size check an extra member in the
    // actual record would go unnoticed.
    ASSERT_EQ(actual.otherProperties.size(), expected.otherProperties.size());
    for (const auto& member : expected.otherProperties) {
        const auto other = actual.otherProperties.find(member.first);
        ASSERT_NE(other, actual.otherProperties.end()) << "member lost: " << member.first;
        // Both pointers are checked before they are dereferenced. The row with "n":null passes
        // here too, so a JSON null is carried as a value of its own and not as an empty pointer.
        ASSERT_TRUE(member.second && other->second);
        EXPECT_TRUE(JSONEqual(*member.second, *other->second)) << "member changed: " << member.first;
    }
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Case. Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class PropertiesDocument : public ::testing::TestWithParam<Case> {};

TEST_P(PropertiesDocument, DecodesAndReencodes) {
    const Case& c = GetParam();
    // The failing outcomes are settled first and return, so that the code after the switch may
    // assume a decoded record.
    switch (c.outcome) {
    case Outcome::BadAnyCast:
        try {
            Decode(c.text, c.length);
            // Reached when nothing was thrown. FAIL returns from the test and throws nothing
            // itself, so the handler below sees exceptions from Decode alone.
            FAIL() << "decoded without an error";
        } catch (const boost::bad_any_cast& e) {
            EXPECT_STREQ(e.what(), kBadCast);
            // boost::throw_exception throws a type derived from both the given exception and
            // boost::exception, so this cross-cast succeeds. A plain throw of boost::bad_any_cast
            // would yield null here.
            EXPECT_NE(dynamic_cast<const boost::exception*>(&e), nullptr) << "not raised through throw_exception";
        }
        return;
    case Outcome::NotJSON:
        try {
            Decode(c.text, c.length);
            FAIL() << "decoded without an error";
        } catch (const std::runtime_error& e) {
            // The type caught is broad, so the message is what identifies the parser's error. A
            // boost::bad_any_cast derives from std::bad_cast and would not land in this handler.
            EXPECT_STREQ(e.what(), "JSON not well-formed");
        }
        return;
    case Outcome::Record:
        break;
    }
    const ProductionProperties record = Decode(c.text, c.length);
    EXPECT_EQ(Bytes(record.name), c.name);
    EXPECT_EQ(Bytes(record.description), c.description);
    // Turned into std::string so that a mismatch prints readable tags, and through Bytes so that a
    // tag made of one zero byte is not taken for an empty one.
    std::vector<std::string> tags;
    for (const ImmutableString& tag : record.tags) tags.push_back(Bytes(tag));
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(Bytes(record.commitId), c.commitId);
    std::vector<std::string> otherKeys;
    // Built from data and size, since a key may hold any byte and a C string would cut it at a
    // zero.
    for (const auto& member : record.otherProperties) otherKeys.emplace_back(member.first.data(), member.first.size());
    EXPECT_EQ(otherKeys, c.otherKeys);
    const std::string encoded = Encode(record);
    EXPECT_EQ(encoded, c.encoded);
    // The re-encoded text is what the store keeps: it decodes to the very same
    // record.
    ProductionProperties second;
    // Declared outside the macro because the statement runs in a block of its own. The assertion
    // stops the test on a throw, as comparing a default record would add misleading failures.
    ASSERT_NO_THROW(second = Decode(encoded)) << encoded;
    ExpectSameRecord(record, second);
}

// Must stay above kCases: objects in one source file are initialised in order of definition, and
// the EmptyObject row copies this string while the table is being built.
const std::string kDefaultEncoded = R"({"commitId":"","description":"","name":"","tags":[]})";

// clang-format off
const Case kCases[] = {
    {"OnlyName", R"({"name":"A"})", kWithTerminator, Outcome::Record,
     "A", "", {}, "", {}, R"({"commitId":"","description":"","name":"A","tags":[]})"},
    {"EmptyObject", " { } ", kWithTerminator, Outcome::Record,
     "", "", {}, "", {}, kDefaultEncoded},
    {"AllFieldsAndUnknownMembersOfEveryKind",
     "{\"name\":\"Caf\xc3\xa9\", \"description\":\"line\\nnext\", \"tags\":[\"t1\",\"\",\"t3\"], \"commitId\":\"abc\",\n"
     " \"arr\":[1.0,-0,1E+2,12345678901234567890], \"obj\":{\"k\":[{},[]],\"e\":\"\"}, \"s\":\"q\\\"\\\\\",\n"
     " \"t\":true, \"f\":false, \"n\":null, \"num\":-0.5e-3}",
     kWithTerminator, Outcome::Record,
     "Caf\xc3\xa9", "line\nnext", {"t1", "", "t3"}, "abc", {"arr", "f", "n", "num", "obj", "s", "t"},
     "{\"arr\":[1.0,-0,1E+2,12345678901234567890],\"commitId\":\"abc\",\"description\":\"line\\nnext\","
     "\"f\":false,\"n\":null,\"name\":\"Caf\xc3\xa9\",\"num\":-0.5e-3,\"obj\":{\"e\":\"\",\"k\":[{},[]]},"
     "\"s\":\"q\\\"\\\\\",\"t\":true,\"tags\":[\"t1\",\"\",\"t3\"]}"},
    {"NullKnownMembersKeepTheirDefaults", R"({"name":null,"tags":null,"description":"D"})", kWithTerminator,
     Outcome::Record, "", "D", {}, "", {}, R"({"commitId":"","description":"D","name":"","tags":[]})"},
    {"WrapperWinsOverOuterMembers", R"({"name":"outer","SerializerWrappedObject":{"name":"B","x":1},"y":2})",
     kWithTerminator, Outcome::Record,
     "B", "", {}, "", {"x"}, R"({"commitId":"","description":"","name":"B","tags":[],"x":1})"},
    // Found by fuzz/fuzz_properties. A document wrapped twice decodes to a record
    // that carries "SerializerWrappedObject" as an ordinary member. Encoding once
    // wrote that member back at the top level, where the next decode took it for
    // the wrapper: it read the inner record instead, or failed with
    // boost::bad_any_cast when the member held no object. A project rescued from
    // such a document would be left with properties that name it otherwise or
    // cannot be read at all, so such a record is written wrapped once.
    {"InnerWrapperIsAnOrdinaryMember", R"({"SerializerWrappedObject":{"SerializerWrappedObject":{"name":"C"}}})",
     kWithTerminator, Outcome::Record, "", "", {}, "", {"SerializerWrappedObject"},
     R"({"SerializerWrappedObject":{"SerializerWrappedObject":{"name":"C"},"commitId":"","description":"","name":"","tags":[]}})"},
    {"InnerWrapperOverANumberIsAnOrdinaryMember",
     R"({"SerializerWrappedObject":{"name":"A","SerializerWrappedObject":5}})", kWithTerminator, Outcome::Record, "A", "", {}, "", {"SerializerWrappedObject"},
     R"({"SerializerWrappedObject":{"SerializerWrappedObject":5,"commitId":"","description":"","name":"A","tags":[]}})"},
    {"EmptyKeyDropped", R"({"":1,"name":"A","z":[""]})", kWithTerminator, Outcome::Record,
     "A", "", {}, "", {"z"}, R"({"commitId":"","description":"","name":"A","tags":[],"z":[""]})"},
    {"ZeroBytesKept", R"({"name":"a\u0000b","tags":["\u0000"]})", kWithTerminator, Outcome::Record,
     std::string("a\0b", 3), "", {std::string(1, '\0')}, "", {},
     R"({"commitId":"","description":"","name":"a\u0000b","tags":["\u0000"]})"},
    // A lone surrogate escape is JSON. Where the record only carries a member
    // it is written back as written; in the name and description, which reach
    // text files and the console, it becomes U+FFFD.
    {"LoneSurrogateInAnUnknownMemberIsCarried", R"({"name":"A","x":"\udc00","\ud800":["a\ud83db"]})",
     kWithTerminator, Outcome::Record, "A", "", {}, "", {"x", "\xED\xA0\x80"},
     R"({"commitId":"","description":"","name":"A","tags":[],"x":"\uDC00","\uD800":["a\uD83Db"]})"},
    {"LoneSurrogateInNameOrDescriptionBecomesReplacement", R"({"name":"A\udc00B","description":"\ud800"})",
     kWithTerminator, Outcome::Record, "A\xEF\xBF\xBD" "B", "\xEF\xBF\xBD", {}, "", {},
     "{\"commitId\":\"\",\"description\":\"\xEF\xBF\xBD\",\"name\":\"A\xEF\xBF\xBD" "B\",\"tags\":[]}"},
    {"RawSurrogateBytesAreNotJSON", "{\"name\":\"\xED\xA0\x80\"}", kWithTerminator, Outcome::NotJSON,
     "", "", {}, "", {}, ""},
    {"LastCountedZeroEndsTextAtFirstZero", std::string("{\"name\":\"A\"}\0garbage\0", 21), 21, Outcome::Record,
     "A", "", {}, "", {}, R"({"commitId":"","description":"","name":"A","tags":[]})"},
    {"NoFinalZeroParsesOnlyCountedBytes", R"({"name":"A"}XYZ)", 12, Outcome::Record,
     "A", "", {}, "", {}, R"({"commitId":"","description":"","name":"A","tags":[]})"},
    {"NoFinalZeroParsesAllCountedBytes", R"({"name":"A"} x)", 14, Outcome::NotJSON, "", "", {}, "", {}, ""},
    {"TagThatIsANumber", R"({"tags":["a",1]})", kWithTerminator, Outcome::BadAnyCast, "", "", {}, "", {}, ""},
    {"TagsNotAnArray", R"({"tags":"a"})", kWithTerminator, Outcome::BadAnyCast, "", "", {}, "", {}, ""},
    {"TopLevelArray", R"([{"name":"A"}])", kWithTerminator, Outcome::BadAnyCast, "", "", {}, "", {}, ""},
    {"WrappedValueNotAnObject", R"({"SerializerWrappedObject":"A"})", kWithTerminator, Outcome::BadAnyCast,
     "", "", {}, "", {}, ""},
    {"NameNotAString", R"({"name":7})", kWithTerminator, Outcome::BadAnyCast, "", "", {}, "", {}, ""},
    {"DescriptionNotAString", R"({"description":["D"]})", kWithTerminator, Outcome::BadAnyCast,
     "", "", {}, "", {}, ""},
    {"CommitIdNotAString", R"({"name":"A","commitId":false})", kWithTerminator, Outcome::BadAnyCast,
     "", "", {}, "", {}, ""},
    {"NotJSON", R"({"name":"A")", kWithTerminator, Outcome::NotJSON, "", "", {}, "", {}, ""},
    {"EmptyText", "", kWithTerminator, Outcome::NotJSON, "", "", {}, "", {}, ""},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, PropertiesDocument, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// Compares addresses, not contents: a deep copy of "x" would be equal as JSON and still fail here.
// Both directions are checked, from the parsed value into the record and from the record into the
// encoded value.
TEST(ProductionProperties, DecodingAndEncodingShareUnknownValues) {
    const krocore::serialization::JSONValuePtr parsed = JSONParse(R"({"name":"A","x":{"k":1}})");
    ASSERT_TRUE(parsed);
    const ProductionProperties record = JSONConvert<ProductionProperties>::FromJSON(*parsed);
    // The cast to a reference looks into the parsed value without copying the object, so x is the
    // very pointer that the decoder met.
    const auto x = GetVariantInObject(boost::any_cast<const JSONObject&>(*parsed), "x");
    // Asserted first because at() throws when the key is absent.
    ASSERT_EQ(record.otherProperties.count(UTF8String("x")), 1u);
    EXPECT_EQ(record.otherProperties.at(UTF8String("x")).get(), x.get());

    const boost::any encoded = JSONConvert<ProductionProperties>::ToJSON(record);
    EXPECT_EQ(GetVariantInObject(boost::any_cast<const JSONObject&>(encoded), "x").get(), x.get());
}

// Carried values are shared between copies while the map holding them is not, so a member may be
// erased or replaced in one copy, but changing a value in place would show in the other.
TEST(ProductionProperties, CopySharesValuesButNotFields) {
    const std::string text = R"({"name":"A","description":"D","tags":["t"],"commitId":"c","x":[1]})";
    ProductionProperties original =
        Serializer<ProductionProperties>::FromUTF8String(reinterpret_cast<const unsigned char*>(text.c_str()),
                                                         text.size() + 1);
    // A bare address kept for comparison; it does not keep the value alive. Some record holds the
    // value at each comparison: the original, then the copy beside it, and after the move the new
    // owner.
    const void* shared = original.otherProperties.at(UTF8String("x")).get();

    ProductionProperties copy(original);
    EXPECT_EQ(copy.otherProperties.at(UTF8String("x")).get(), shared);
    // The three edits touch a string, the vector and the map in turn, one for each way in which a
    // field could turn out to be shared.
    copy.name = ImmutableString::CreateStatic("B");
    copy.tags.push_back(ImmutableString::CreateStatic("u"));
    copy.otherProperties.erase(UTF8String("x"));
    EXPECT_EQ(Bytes(original.name), "A");
    EXPECT_EQ(original.tags.size(), 1u);
    EXPECT_EQ(original.otherProperties.size(), 1u);
    // Encoding covers what the checks above leave out: x is still [1] after the copy dropped its
    // pointer, and the description and commit id are as they were.
    EXPECT_EQ(Encode(original), R"({"commitId":"c","description":"D","name":"A","tags":["t"],"x":[1]})");

    ProductionProperties moved;
    // The source is not read again after this, since a moved-from record promises no particular
    // content. The same address below shows that the pointer was handed on and the value not
    // rebuilt.
    moved = std::move(original);
    EXPECT_EQ(Bytes(moved.description), "D");
    EXPECT_EQ(moved.otherProperties.at(UTF8String("x")).get(), shared);
}

TEST(ProductionProperties, StringVectorConverterAppends) {
    const krocore::serialization::JSONValuePtr parsed = JSONParse(R"(["b","c"])");
    ASSERT_TRUE(parsed);
    krocore::serialization::ImmutableStringVector out{ImmutableString::CreateStatic("a")};
    // The converter adds to what the vector already holds: "a" plus ["b","c"] gives three
    // elements, where one that cleared first would give two. A caller that reuses a vector must
    // empty it beforehand.
    krocore::serialization::JSONConvertStdVector<ImmutableString>::FromJSON(*parsed, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(Bytes(out[0]) + Bytes(out[1]) + Bytes(out[2]), "abc");
}

}  // namespace
