/*
 * Checks the conversions between UTF-8, UTF-16 and native paths. Tables pair byte strings with
 * UTF-16 text, and two helpers each run a table in one direction, so well-formed text is tested
 * both ways and damaged text only from the damaged side. Plain conversion turns what it cannot
 * read into U+FFFD and so loses it. Path conversion instead carries such bytes as lone low
 * surrogates, which lets a path come back byte for byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "filesupport/PathText.h"
#include "support/TestPlatform.h"
#include "krocore/utility/UTFString.h"

using krocore::UTF16String;
using krocore::UTF8String;
using krocore::filesupport::NativeToUTF16;
using krocore::filesupport::UTF16ToNative;
using krocore::utility::AsciiToUTF16;
using krocore::utility::UTF16to8;
using krocore::utility::UTF8to16;

namespace {

// The size is passed along with the pointer, so text with a zero inside is kept whole.
UTF16String U16(std::u16string text) { return UTF16String(text.data(), text.size()); }
UTF8String U8(std::string bytes) { return UTF8String(bytes.data(), bytes.size()); }

struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

template <size_t N>
void ExpectDecodes(const Case (&cases)[N]) {
    for (const Case& c : cases) EXPECT_EQ(UTF8to16(U8(c.utf8)), U16(c.utf16)) << c.what;
}

template <size_t N>
void ExpectEncodes(const Case (&cases)[N]) {
    for (const Case& c : cases) EXPECT_EQ(UTF16to8(U16(c.utf16)), U8(c.utf8)) << c.what;
}

}  // namespace

TEST(AsciiToUTF16, WidensEveryByteUpToTheGivenLength) {
    EXPECT_EQ(AsciiToUTF16("Tandrels Recovery"), U16(u"Tandrels Recovery"));
    // With an explicit length the zero byte is ordinary content. Without one the text ends at its
    // terminator, and a null pointer gives an empty string.
    EXPECT_EQ(AsciiToUTF16("a\0b", 3), U16(std::u16string(u"a\0b", 3)));
    EXPECT_EQ(AsciiToUTF16("abc", 2), U16(u"ab"));
    EXPECT_TRUE(AsciiToUTF16(nullptr).empty());
}

// Well-formed text converts both ways without loss.
TEST(UTFConversion, WellFormedTextRoundTrips) {
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii with a zero byte", std::string("a\0z", 3), std::u16string(u"a\0z", 3)},
        {"two-byte lowest and highest", "\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
        {"three-byte lowest", "\xE0\xA0\x80", u"\u0800"},
        {"three-byte next to the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
        {"three-byte highest", "\xEF\xBF\xBF", u"\uFFFF"},
        {"four-byte lowest (surrogate pair)", "\xF0\x90\x80\x80", u"\xD800\xDC00"},
        {"four-byte emoji", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"four-byte highest", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"mixed", "A\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", u"A\u00E9\u20AC\xD834\xDD1E"},
    };
    ExpectDecodes(cases);
    ExpectEncodes(cases);
}

TEST(UTFConversion, LoneSurrogatesBecomeReplacementCharacters) {
    // EF BF BD is U+FFFD in UTF-8. Of two highs and a low, the first high stands alone and is
    // replaced, while the second pairs with the low to give U+10000.
    const Case cases[] = {
        {"lone high at the end", "a\xEF\xBF\xBD", u"a\xD800"},
        {"lone low", "\xEF\xBF\xBDz", u"\xDC00z"},
        {"high then ascii", "\xEF\xBF\xBDx", u"\xD83Dx"},
        {"two highs then a low", "\xEF\xBF\xBD\xF0\x90\x80\x80", u"\xD800\xD800\xDC00"},
        {"low then high", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDC00\xD800"},
    };
    ExpectEncodes(cases);
}

TEST(UTFConversion, EachIllFormedByteBecomesOneReplacementCharacter) {
    // The replacement is counted per byte, not per broken sequence: E2 82 at the end gives two.
    // After a rejected byte decoding resumes at the next one, so the z behind F0 9F 98 survives.
    const Case cases[] = {
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"invalid lead bytes", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong two-byte slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded low surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at the end", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"truncated before ascii", "\xF0\x9F\x98z", u"\uFFFD\uFFFD\uFFFDz"},
        {"good sequence after a bad byte", "\xFF\xC3\xA9", u"\uFFFD\u00E9"},
    };
    ExpectDecodes(cases);
}

TEST(PathText, NativeBytesSurviveTheTripThroughUTF16) {
    if (!testsupport::PathsAreBytes()) GTEST_SKIP() << "POSIX byte paths; a Windows path is UTF-16 text already";
    const std::string samples[] = {
        "/home/user/Documents/Tandrels Local Hub",
        "/tmp/caf\xC3\xA9/\xF0\x9F\x98\x80.kv",
        "/tmp/latin1-\xE9t\xE9",               // not UTF-8
        "/tmp/\xED\xA0\x80-encoded-surrogate",  // ill-formed, kept byte for byte
        "/tmp/\xC0\xAF\x80\xFF",
        "/tmp/truncated-\xE2\x82",
    };
    for (const std::string& native : samples) {
        SCOPED_TRACE(native);
        // This holds for samples that are not valid UTF-8 as well, so a file with such a name can
        // still be opened after the trip.
        EXPECT_EQ(UTF16ToNative(NativeToUTF16(native)).string(), native);
    }
}

TEST(PathText, InvalidBytesAreCarriedAsEscapeSurrogates) {
    if (!testsupport::PathsAreBytes()) GTEST_SKIP() << "POSIX byte paths that are not UTF-8; Windows paths are UTF-16";
    // A byte that cannot be decoded becomes DC00 plus its value, so E9 turns into DCE9. The
    // literals are split because b is a hex digit and would be read as part of the escape.
    EXPECT_EQ(NativeToUTF16(std::string("a\xE9" "b")), U16(u"a\xDCE9" u"b"));
    EXPECT_EQ(NativeToUTF16(std::string("\xC3\xA9\x80")), U16(u"\u00E9\xDC80"));
    // A real character whose low surrogate lies in the escape range stays a character.
    EXPECT_EQ(UTF16ToNative(U16(u"\xD800\xDC80")).string(), std::string("\xF0\x90\x82\x80"));
    // Other lone surrogates name no byte and become U+FFFD.
    EXPECT_EQ(UTF16ToNative(U16(u"x\xD800")).string(), std::string("x\xEF\xBF\xBD"));
    // For display the escapes become replacement characters.
    EXPECT_EQ(UTF16to8(NativeToUTF16(std::string("\xE9t\xE9"))), U8("\xEF\xBF\xBDt\xEF\xBF\xBD"));
}
