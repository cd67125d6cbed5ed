/*
 * Checks that an empty value points at one shared null string, that a static value keeps the
 * caller's literal pointer, and that a dynamic value owns its bytes.
 */
#include <gtest/gtest.h>

#include "krocore/utility/ImmutableString.h"

using krocore::UTF8String;
using krocore::utility::ImmutableString;

TEST(ImmutableString, EmptyValuePointsAtTheNullString) {
    ImmutableString empty;
    EXPECT_EQ(empty.Data(), ImmutableString::sNullString);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(ImmutableString::CreateDynamic(UTF8String()).Data(), ImmutableString::sNullString);
    EXPECT_EQ(ImmutableString::CreateStatic("").Data(), ImmutableString::sNullString);
}

TEST(ImmutableString, StaticKeepsTheLiteralAndDynamicCopies) {
    static const char kLiteral[] = "production";
    ImmutableString s = ImmutableString::CreateStatic(kLiteral);
    EXPECT_EQ(s.Data(), kLiteral);
    EXPECT_EQ(s.Length(), 10u);

    // The explicit length keeps the zero inside the text; changing the source afterwards proves
    // the bytes were copied, not referenced.
    UTF8String source("a\0b", 3);
    ImmutableString d = ImmutableString::CreateDynamic(source);
    source[0] = 'x';
    ASSERT_EQ(d.Length(), 3u);
    EXPECT_EQ(std::string(d.Data(), 3), std::string("a\0b", 3));
    EXPECT_EQ(d.Data()[3], '\0');
    // Copying shares the buffer, so both pointers are equal.
    ImmutableString copy = d;
    EXPECT_EQ(copy.Data(), d.Data());
}
