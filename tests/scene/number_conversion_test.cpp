/*
 * Checks that parse_int32, parse_uint32 and parse_double read the leading number of a string and
 * ignore any trailing text. On failure each must throw std::invalid_argument or std::out_of_range,
 * and its what() text must match the case table exactly.
 */
#include "scene/number_conversion.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(NumberConversion, ReadsLeadingNumberAndIgnoresTheRest) {
    EXPECT_EQ(parse_int32("  42abc"), 42);
    EXPECT_EQ(parse_int32("3x"), 3);
    EXPECT_EQ(parse_int32("-2147483648"), INT32_MIN);
    EXPECT_EQ(parse_int32("+2147483647"), INT32_MAX);
    EXPECT_EQ(parse_uint32("4294967295"), 4294967295u);
    // A leading minus on the unsigned parser wraps instead of failing, so -1 comes back as
    // 4294967295.
    EXPECT_EQ(parse_uint32("-1"), 4294967295u);
    // Reading stops at the slash, so a pair such as -0.5/0.25 yields only its first part.
    EXPECT_DOUBLE_EQ(parse_double(" -0.5/0.25"), -0.5);
    EXPECT_DOUBLE_EQ(parse_double("1e3x"), 1000.0);
}

TEST(NumberConversion, FailuresCarryTheConversionTexts) {
    struct Case {
        const char* text;
        int which;  // 0 int, 1 unsigned, 2 real
        bool out_of_range;
        const char* message;
    };
    const Case cases[] = {
        {"abc", 0, false, "invalid stoi argument"},
        {"", 0, false, "invalid stoi argument"},
        {"-", 0, false, "invalid stoi argument"},
        {"2147483648", 0, true, "stoi argument out of range"},
        {"-2147483649", 0, true, "stoi argument out of range"},
        {"99999999999999999999999", 0, true, "stoi argument out of range"},
        {"x", 1, false, "invalid stoul argument"},
        {"4294967296", 1, true, "stoul argument out of range"},
        {"-4294967296", 1, true, "stoul argument out of range"},
        {"", 2, false, "invalid stod argument"},
        {"/", 2, false, "invalid stod argument"},
        {"1e999", 2, true, "stod argument out of range"},
    };
    // Each case calls exactly one parser, chosen by which. Reaching ADD_FAILURE means nothing was
    // thrown, and an exception of any other type escapes and fails the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            if (c.which == 0) parse_int32(c.text);
            if (c.which == 1) parse_uint32(c.text);
            if (c.which == 2) parse_double(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.out_of_range);
            EXPECT_STREQ(e.what(), c.message);
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.out_of_range);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
