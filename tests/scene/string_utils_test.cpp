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
