#include "scene/string_utils.h"

#include <gtest/gtest.h>

TEST(StringUtils, TrimDropsOnlyBlanksTabsCrLf) {
    EXPECT_EQ(trim("\t a b \r\n"), "a b");
    EXPECT_EQ(trim(" \t"), "");
    EXPECT_EQ(trim("\va\f"), "\va\f");
}

TEST(StringUtils, StartsWithAndToLower) {
    EXPECT_TRUE(starts_with("ab", ""));
    EXPECT_FALSE(starts_with("ab", "abc"));
    EXPECT_TRUE(starts_with("abc", "ab"));
    EXPECT_EQ(to_lower("MergeMode"), "mergemode");
    EXPECT_EQ(to_lower("\x80\xff"), "\x80\xff");
}

// What a terminal would act on is shown as \xHH; text, line breaks and
// well-formed UTF-8 pass unchanged.
TEST(StringUtils, PrintableTextEscapesControlAndMalformedBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain \"x\" 'y' \\ ~", "plain \"x\" 'y' \\ ~"},
        {"x\x1b]0;title\x07y", "x\\x1b]0;title\\x07y"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"a\tb\vc\fd", "a\\x09b\\x0bc\\x0cd"},
        {"\rover", "\\x0dover"},
        {"log:\nline 1\r\nline 2\n", "log:\nline 1\\x0d\nline 2\n"},
        {"\x1b[31m\nred", "\\x1b[31m\nred"},
        // U+00E9, U+20AC, U+1F600, U+10FFFF and U+00A0 are well-formed.
        {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xc2\xa0",
         "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xc2\xa0"},
        {"\xc2\x9b" "31m \xc2\x80", "\\xc2\\x9b" "31m \\xc2\\x80"},  // C1 controls CSI and U+0080
        {"a\x80z", "a\\x80z"},                            // lone continuation byte
        {"a\xbf\xbf", "a\\xbf\\xbf"},                     // two lone continuation bytes
        {"\xe2\x82", "\\xe2\\x82"},                       // truncated at the end
        {"\xe2\x82z", "\\xe2\\x82z"},                     // truncated before ASCII
        {"\xc3\x1b", "\\xc3\\x1b"},                       // truncated before a control byte
        {"\xc0\xaf \xc1\xbf", "\\xc0\\xaf \\xc1\\xbf"},   // overlong two-byte forms
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},              // overlong three-byte form
        {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},     // overlong four-byte form
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},              // surrogate U+D800
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},     // beyond U+10FFFF
        {"\xf5\xff\xfe", "\\xf5\\xff\\xfe"},              // never in UTF-8
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(printable_text(text), shown) << "for " << testing::PrintToString(text);
    }
}
