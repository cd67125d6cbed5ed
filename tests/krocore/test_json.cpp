/*
 * Drives the JSON parser, printer and tree helpers with literal texts and hand-built trees. Input
 * bytes become a shared boost::any tree, which is printed in compact or pretty form and parsed
 * again, so that parser and printer check each other. Refused text must give a null pointer, while
 * a tree that cannot be printed must throw boost::bad_any_cast. The parameterised suites hold the
 * tables of accepted and refused texts; the single tests cover zeros inside text, the depth limit,
 * and how values are shared, copied and compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "krocore/serialization/JSON.h"

using namespace krocore::serialization;
using krocore::UTF8String;

namespace {

// Parses from a heap block of exactly the given bytes, so that AddressSanitizer
// sees any read past them.
JSONValuePtr ParseExact(const std::string& bytes) {
    // For an empty input the vector holds nothing and data() may be null, so the parser must go by
    // the length alone.
    std::vector<char> block(bytes.begin(), bytes.end());
    return JSONParse(block.data(), block.size());
}

// The same bytes plus one terminating zero, through the zero-terminated form.
JSONValuePtr ParseTerminated(const std::string& bytes) {
    std::vector<char> block(bytes.begin(), bytes.end());
    block.push_back('\0');
    return JSONParse(block.data());
}

std::string Compact(const boost::any& value) {
    // Copied by pointer and length, because a string that stops at the first zero would hide bytes
    // a test should see.
    const UTF8String text = GetJSONUTF8String(value, false);
    return std::string(text.data(), text.size());
}

// Nested(3) is "[[[]]]": the innermost empty array counts as a level of its own.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

JSONValuePtr Value(const boost::any& content) { return boost::make_shared<boost::any>(content); }

JSONLiteral Number(const char* text) {
    JSONLiteral literal;
    // The text is taken unchecked, which lets the printing tests build number literals the parser
    // would refuse, such as "1.".
    literal.kind = JSONLiteral::Kind::Number;
    literal.text = text;
    return literal;
}

struct RoundTrip {
    std::string input;
    std::string compact;  // what printing the parsed value gives
};

class JSONRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(JSONRoundTrip, PrintsExpectedTextThatParsesBackEqual) {
    const RoundTrip& c = GetParam();
    const JSONValuePtr value = ParseExact(c.input);
    ASSERT_TRUE(value) << c.input;
    EXPECT_EQ(Compact(*value), c.compact);

    // The expected text must itself be a fixed point: parsed and printed once more it comes out
    // unchanged, even where the first input had spaces, other escapes or repeated keys.
    const JSONValuePtr again = ParseExact(c.compact);
    ASSERT_TRUE(again) << c.compact;
    EXPECT_TRUE(JSONEqual(*value, *again));
    EXPECT_EQ(Compact(*again), c.compact);

    // Pretty output has no expected text here; it only has to parse back to an equal tree.
    const UTF8String pretty = GetJSONUTF8String(*value, true);
    const JSONValuePtr fromPretty = JSONParse(pretty.data(), pretty.size());
    ASSERT_TRUE(fromPretty) << pretty;
    EXPECT_TRUE(JSONEqual(*value, *fromPretty));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JSONRoundTrip,
    testing::Values(
        // Numbers keep their exact text.
        RoundTrip{"1.0", "1.0"}, RoundTrip{"-0", "-0"}, RoundTrip{"12345678901234567890", "12345678901234567890"},
        RoundTrip{"0.1000000000000000055511151231257827", "0.1000000000000000055511151231257827"},
        RoundTrip{"1E+2", "1E+2"}, RoundTrip{"-1.5e-007", "-1.5e-007"},
        RoundTrip{"123456789012345678901234567890", "123456789012345678901234567890"},
        RoundTrip{" [ 1 , -0.0 , 2e2 ] ", "[1,-0.0,2e2]"},
        RoundTrip{"[true,false,null]", "[true,false,null]"},
        // Escapes: the short forms where JSON has one, \u00XX for the other
        // control characters, nothing else escaped.
        RoundTrip{R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
        RoundTrip{R"("\u0001\u001f\u007f\u0020")", "\"\\u0001\\u001F\x7f \""},
        RoundTrip{R"("\u00e9\u20AC")", "\"\xC3\xA9\xE2\x82\xAC\""},
        RoundTrip{"\"\xC3\xA9\xF0\x9F\x98\x80/\"", "\"\xC3\xA9\xF0\x9F\x98\x80/\""},
        // A surrogate pair becomes one four-byte sequence.
        RoundTrip{R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        RoundTrip{R"("\uDBFF\uDFFF")", "\"\xF4\x8F\xBF\xBF\""},
        // A lone surrogate escape is JSON: it is carried and written back as
        // the same escape, in strings and keys, beside any other text.
        RoundTrip{R"("\ud800")", R"("\uD800")"}, RoundTrip{R"("\udc00")", R"("\uDC00")"},
        RoundTrip{R"("\ud800x")", R"("\uD800x")"}, RoundTrip{R"("\ud800\u0041")", R"("\uD800A")"},
        RoundTrip{R"("\udbff\ud800")", R"("\uDBFF\uD800")"}, RoundTrip{R"(["\udfff"])", R"(["\uDFFF"])"},
        RoundTrip{R"({"\udc00":1})", R"({"\uDC00":1})"}, RoundTrip{R"("a\ud83d")", R"("a\uD83D")"},
        RoundTrip{R"("\ud800\n\u0001\"\\")", R"("\uD800\n\u0001\"\\")"},
        // An escaped backslash before "u" is text, not an escape.
        RoundTrip{R"(["\\ud800","\ud800","\ud83d\ude00"])", "[\"\\\\ud800\",\"\\uD800\",\"\xF0\x9F\x98\x80\"]"},
        // Members come out in the keys' byte order; a repeated key keeps its last value.
        RoundTrip{"{\"b\":1,\"a\":2,\"\xC3\xA9\":3,\"B\":4,\"\":5}", "{\"\":5,\"B\":4,\"a\":2,\"b\":1,\"\xC3\xA9\":3}"},
        RoundTrip{R"({"a":1,"a":[2],"a":{"x":3}})", R"({"a":{"x":3}})"},
        RoundTrip{R"({"k":{"":[{},[]]},"e":""})", R"({"e":"","k":{"":[{},[]]}})"},
        RoundTrip{"\"\"", "\"\""}, RoundTrip{"\t\r\n null \n", "null"}));

class JSONRejects : public testing::TestWithParam<std::string> {};

TEST_P(JSONRejects, GivesNoValueInEitherForm) {
    const std::string& input = GetParam();
    EXPECT_FALSE(ParseExact(input)) << testing::PrintToString(input);
    // Input with a zero inside goes through the sized form only. The other form would stop at the
    // zero and judge a different text: "[1]" followed by a zero and "x" would be read as the valid
    // "[1]".
    if (input.find('\0') == std::string::npos) {
        EXPECT_FALSE(ParseTerminated(input)) << testing::PrintToString(input);
    }
}

// Rows with a zero inside need std::string with a length, since a plain literal would be cut at
// that zero and the row would test something else.
INSTANTIATE_TEST_SUITE_P(
    Syntax, JSONRejects,
    testing::Values("", " ", "[1]x", "[1] [2]", "{} {}", "1 2", "[1,]", "{\"a\":1,}", "{\"a\"}", "{1:2}", "[1,2",
                    "{\"a\":1", "\"abc", "01", "1.", ".5", "+1", "-", "1e", "0x10", "NaN", "Infinity", "'a'",
                    "tru", "nul", "True", "[1]//", "/**/1", "\"a\tb\"", "\"a\nb\"", "\"\\x\"", "\"\\u12\"",
                    std::string("[1]\0x", 5), std::string("[1]\0", 4), std::string("\"a\0b\"", 5),
                    // Beyond the range of a double, even kept as text.
                    "1e400", "[-1e999]"));

// C0 AF would decode to 0x2F, a slash that fits in one byte, and F4 90 80 80 to 0x110000, one past
// the last code point. The sequences cut off at the end matter most with ParseExact, where reading
// a missing continuation byte leaves the heap block.
INSTANTIATE_TEST_SUITE_P(
    Encoding, JSONRejects,
    testing::Values(
        // Raw bytes that are not UTF-8 stay refused even where a lone
        // surrogate escape is allowed.
        "[\"\\ud800\", \"\xFF\"]", "{\"\\udc00\":\"\xED\xB0\x80\"}",
        // Invalid UTF-8: overlong forms, encoded surrogates, beyond U+10FFFF,
        // stray continuation and impossible bytes.
        "\"\xC0\xAF\"", "\"\xE0\x80\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\x80\"", "\"\xFF\"",
        "\"\xC3\"", "{\"\xC3\":1}",
        // A multi-byte sequence cut off at the very end of the input.
        "\"\xE2\x82", "\"\xF0\x9F\x98", "\"\xC3", "\"\xE2", "\"\xF0", "\"\xF0\x9F",
        // A byte-order mark, whole or partial, is not JSON.
        "\xEF\xBB\xBF{}", "\xEF\xBB{}", "\xEF{}"));

TEST(JSONParse, ZeroTerminatedFormStopsAtTheFirstZero) {
    const char text[] = "[1]\0x";
    // sizeof counts the literal's own closing zero, so one is taken off; the five bytes left still
    // include the inner zero and the "x", which the sized form must refuse.
    ASSERT_FALSE(JSONParse(text, sizeof text - 1));
    const JSONValuePtr value = JSONParse(text);
    ASSERT_TRUE(value);
    EXPECT_EQ(Compact(*value), "[1]");

    const unsigned char bytes[] = "{\"a\":\"b\"}\0garbage";
    ASSERT_TRUE(JSONParse(bytes));
    EXPECT_FALSE(JSONParse(bytes, sizeof bytes - 1));
    // The object is exactly 9 bytes long, so a length of 8 loses the closing brace.
    EXPECT_TRUE(JSONParse(bytes, 9));
    EXPECT_FALSE(JSONParse(bytes, 8));
    // The cast picks an overload, as a bare nullptr would fit both character types. A null text
    // gives no value.
    EXPECT_FALSE(JSONParse(static_cast<const char*>(nullptr)));
}

TEST(JSONParse, EscapedZeroStaysInStringsAndKeys) {
    const JSONValuePtr value = ParseExact(R"({"k\u0000ey":"a\u0000b","\u0000":"\u0000"})");
    ASSERT_TRUE(value);
    const JSONObject& object = boost::any_cast<const JSONObject&>(*value);
    ASSERT_EQ(object.size(), 2u);
    // The key is built with its length, 4; from a plain literal it would be just "k" and the
    // lookup would miss.
    const auto member = object.find(UTF8String("k\0ey", 4));
    ASSERT_NE(member, object.end());
    EXPECT_EQ(boost::any_cast<const UTF8String&>(*member->second), UTF8String("a\0b", 3));
    EXPECT_EQ(boost::any_cast<const UTF8String&>(*object.at(UTF8String("\0", 1))), UTF8String("\0", 1));
    EXPECT_EQ(Compact(*value), R"({"\u0000":"\u0000","k\u0000ey":"a\u0000b"})");
}

TEST(JSONParse, LiteralsCarryKindAndText) {
    const JSONValuePtr value = ParseExact("[1E+2,true,false,null]");
    ASSERT_TRUE(value);
    const JSONArray& array = boost::any_cast<const JSONArray&>(*value);
    ASSERT_EQ(array.size(), 4u);
    const JSONLiteral expected[] = {Number("1E+2"),
                                    {JSONLiteral::Kind::True, "true"},
                                    {JSONLiteral::Kind::False, "false"},
                                    {JSONLiteral::Kind::Null, "null"}};
    // A literal is compared by kind and text together, so 1E+2 must not have been normalised to
    // 100.
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(boost::any_cast<const JSONLiteral&>(*array[i]) == expected[i]) << i;
}

TEST(JSONParse, DepthIsBoundedAtTheLimit) {
    const std::string deepest = Nested(kMaxJSONDepth);
    const JSONValuePtr value = ParseExact(deepest);
    ASSERT_TRUE(value);
    EXPECT_EQ(Compact(*value), deepest);
    EXPECT_TRUE(JSONEqual(*value, *ParseExact(deepest)));
    EXPECT_FALSE(GetJSONUTF8String(*value, true).empty());

    std::string objects;
    // Each pass opens one object, and the number in the middle costs no level: with a limit of 2
    // the text would be {"a":{"a":1}}. One more object around it goes over the limit.
    for (size_t i = 0; i < kMaxJSONDepth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kMaxJSONDepth, '}');
    EXPECT_TRUE(ParseExact(objects));
    EXPECT_FALSE(ParseExact("{\"a\":" + objects + "}"));

    EXPECT_FALSE(ParseExact(Nested(kMaxJSONDepth + 1)));
    // Refusing is not enough here: the parser has to return. If it went down one call per bracket
    // with no limit, a million brackets could exhaust the stack before the missing end was
    // noticed.
    EXPECT_FALSE(ParseExact(std::string(1000000, '[')));
    EXPECT_FALSE(ParseTerminated(Nested(1000000)));
}

TEST(JSONPrint, StringBytesGoOutAsHeldWithRequiredEscapes) {
    // The 16 bytes end in 0xFF, which is not valid UTF-8. The printer passes it through unchecked,
    // so this output could not be parsed back; the round trip below uses a separate valid string.
    const UTF8String raw("a\0\x01\x1f\x7f\"\\/\b\f\n\r\t\xC3\xA9\xFF", 16);
    EXPECT_EQ(Compact(raw), "\"a\\u0000\\u0001\\u001F\x7f\\\"\\\\/\\b\\f\\n\\r\\t\xC3\xA9\xFF\"");

    const UTF8String valid("x\0\x02y", 4);
    boost::any object = JSONObject();
    AddToObject(object, "s", valid);
    // This form takes a key with its length and a shared value, where the call above takes a
    // literal key and a plain value. Both must escape zeros alike, in keys as well as in strings.
    AddToObject(object, UTF8String("k\0", 2), Value(valid));
    const std::string text = Compact(object);
    EXPECT_EQ(text, "{\"k\\u0000\":\"x\\u0000\\u0002y\",\"s\":\"x\\u0000\\u0002y\"}");
    const JSONValuePtr back = ParseExact(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(JSONEqual(object, *back));
}

TEST(JSONPrint, ValuesThatAreNotJSONThrow) {
    EXPECT_THROW(GetJSONUTF8String(boost::any(), false), boost::bad_any_cast);
    EXPECT_THROW(GetJSONUTF8String(42, false), boost::bad_any_cast);
    // The held type must match exactly: a std::string is refused although it holds text, because
    // strings in a tree are UTF8String.
    EXPECT_THROW(GetJSONUTF8String(std::string("text"), false), boost::bad_any_cast);

    boost::any array = JSONArray();
    AppendToArray(array, UTF8String("ok"));
    // A double is not a JSON value here, numbers being literals with text. One such element makes
    // the whole print throw, even though the element before it is fine.
    AppendToArray(array, 3.5);
    EXPECT_THROW(GetJSONUTF8String(array, false), boost::bad_any_cast);
    EXPECT_THROW(GetJSONUTF8String(array, true), boost::bad_any_cast);

    boost::any withNullMember = JSONObject();
    // A null pointer as a member is not the same as JSON null: it can be stored but not printed.
    AddToObject(withNullMember, UTF8String("a"), JSONValuePtr());
    EXPECT_THROW(GetJSONUTF8String(withNullMember, false), boost::bad_any_cast);

    // Number text is checked against the JSON grammar when printed, as a hand-built literal has
    // never been through the parser.
    for (const char* bad : {"", "1.", "01", "1e", "abc", "1 "})
        EXPECT_THROW(GetJSONUTF8String(Number(bad), false), boost::bad_any_cast) << bad;
    EXPECT_EQ(Compact(Number("-0.5E-3")), "-0.5E-3");
}

TEST(JSONPrint, TreeDeeperThanTheLimitThrows) {
    boost::any value = JSONArray();
    // The loop starts at 1 because the empty array already is one level. With a limit of 3, two
    // passes wrap it into [[[]]].
    for (size_t depth = 1; depth < kMaxJSONDepth; ++depth) {
        boost::any outer = JSONArray();
        AppendToArray(outer, value);
        value = outer;
    }
    EXPECT_EQ(Compact(value), Nested(kMaxJSONDepth));
    boost::any deeper = JSONArray();
    AppendToArray(deeper, value);
    EXPECT_THROW(GetJSONUTF8String(deeper, false), boost::bad_any_cast);
    // Comparison keeps the same depth limit and answers false beyond it, even for a tree compared
    // with itself.
    EXPECT_FALSE(JSONEqual(deeper, deeper));
}

TEST(JSONObjectAccess, NullMembersAndMissingKeys) {
    const JSONValuePtr value = ParseExact(R"({"n":null,"f":false,"z":0,"s":""})");
    ASSERT_TRUE(value);
    // A copy, since the parsed object is only reached through a const reference and needs an extra
    // member that no JSON text can produce.
    JSONObject object = boost::any_cast<const JSONObject&>(*value);
    object[UTF8String("empty")] = JSONValuePtr();

    struct Case {
        const char* key;
        bool presentWithNull, presentWithoutNull;
    };
    for (const Case& c : {Case{"n", true, false}, Case{"empty", true, false}, Case{"f", true, true},
                          Case{"z", true, true}, Case{"s", true, true}, Case{"missing", false, false}}) {
        // With the flag set, a null member counts as present; without it, both JSON null and a
        // null pointer count as absent. False, 0 and the empty string are ordinary values either
        // way.
        EXPECT_EQ(ObjectHasProperty(object, c.key, true), c.presentWithNull) << c.key;
        EXPECT_EQ(ObjectHasProperty(object, c.key, false), c.presentWithoutNull) << c.key;
    }

    const JSONValuePtr null = GetVariantInObject(object, "n");
    ASSERT_TRUE(null);
    EXPECT_EQ(boost::any_cast<const JSONLiteral&>(*null).kind, JSONLiteral::Kind::Null);
    EXPECT_EQ(GetVariantInObject(object, "s"), object.at(UTF8String("s")));
    // A missing key and a stored null pointer look the same through this call; ObjectHasProperty
    // with the flag set tells them apart. JSON null comes back as a real value.
    EXPECT_FALSE(GetVariantInObject(object, "missing"));
    EXPECT_FALSE(GetVariantInObject(object, "empty"));
}

TEST(JSONObjectAccess, AddReplacesAndSharesOrCopies) {
    boost::any object = JSONObject();
    AddToObject(object, "a", UTF8String("first"));
    AddToObject(object, "a", UTF8String("second"));
    const JSONValuePtr shared = Value(JSONArray());
    AddToObject(object, UTF8String("b"), shared);

    const JSONObject& members = boost::any_cast<const JSONObject&>(object);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(boost::any_cast<const UTF8String&>(*GetVariantInObject(members, "a")), "second");
    EXPECT_EQ(GetVariantInObject(members, "b"), shared);  // the same value, not a copy

    boost::any element = UTF8String("x");
    boost::any array = JSONArray();
    AppendToArray(array, element);
    // Changed after the append, yet the array still prints "x": AppendToArray keeps a copy of a
    // plain value, unlike the shared pointer above.
    boost::any_cast<UTF8String&>(element) = "changed";
    AppendToArray(array, Number("7"));
    AddToObject(object, "c", array);
    EXPECT_EQ(Compact(object), R"({"a":"second","b":[],"c":["x",7]})");

    // The helpers throw when the target holds the wrong container or nothing at all; they do not
    // turn an empty any into an object or array.
    boost::any notObject = JSONArray();
    EXPECT_THROW(AddToObject(notObject, "k", UTF8String("v")), boost::bad_any_cast);
    EXPECT_THROW(AddToObject(notObject, UTF8String("k"), shared), boost::bad_any_cast);
    boost::any empty;
    EXPECT_THROW(AddToObject(empty, "k", UTF8String("v")), boost::bad_any_cast);
    EXPECT_THROW(AppendToArray(object, UTF8String("v")), boost::bad_any_cast);
    EXPECT_THROW(AppendToArray(empty, UTF8String("v")), boost::bad_any_cast);
}

TEST(JSONEqual, IsDeepAndKindExact) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Numbers are compared by text, so 1 and 1.0 differ. The spacing of the source and the way a
    // character was escaped do not matter, but the order of array elements does.
    for (const Case& c : {Case{R"({"a":[1,{"b":null}]})", R"({ "a" : [ 1 , { "b" : null } ] })", true},
                          Case{"1", "1.0", false}, Case{"1", "\"1\"", false}, Case{"true", "\"true\"", false},
                          Case{"null", "false", false}, Case{"[1,2]", "[2,1]", false}, Case{"[1]", "[1,1]", false},
                          Case{R"({"a":1})", R"({"b":1})", false}, Case{R"({"a":1})", R"({"a":1,"b":1})", false},
                          Case{"{}", "[]", false}, Case{R"("a\u0000")", R"("a")", false}}) {
        const JSONValuePtr a = ParseExact(c.a), b = ParseExact(c.b);
        ASSERT_TRUE(a && b) << c.a << " / " << c.b;
        EXPECT_EQ(JSONEqual(*a, *b), c.equal) << c.a << " / " << c.b;
        // Asked both ways round, so that a comparison looking only at the left side's members is
        // caught: {"a":1} against {"a":1,"b":1}.
        EXPECT_EQ(JSONEqual(*b, *a), c.equal) << c.b << " / " << c.a;
    }
    // Values that are not JSON equal nothing, not even a value of the same type and content.
    EXPECT_FALSE(JSONEqual(boost::any(), boost::any()));
    EXPECT_FALSE(JSONEqual(1, 1));
}

}  // namespace
