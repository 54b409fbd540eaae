// Parameter texts and the @test bailout selection.
#include <gtest/gtest.h>

#include <stdexcept>

#include "compiler/param_substitution.h"

namespace {

struct ValueCase {
    std::string value;
    std::string code;
    ExprType type;
};

ParamSubstitution substitute_one(const std::string& value, const std::map<std::string, std::vector<std::string>>& enums) {
    const ParamMap map = build_param_substitutions({{"p", value}}, enums);
    EXPECT_EQ(map.size(), 1u);
    return map.at("@p");
}

}  // namespace

TEST(ParamSubstitution, PlainValues) {
    const ValueCase cases[] = {
        {"0.5/0.25", "(real2_t)((real_t)0.5, (real_t)0.25)", ExprType::Complex},
        {"1e3/ -2", "(real2_t)((real_t)1e3, (real_t) -2)", ExprType::Complex},  // parts copied as written
        {"0.5/0", "0.5", ExprType::Real},
        {"0.5/-0.0", "0.5", ExprType::Real},
        {"0.5/abc", "0.5/abc", ExprType::Real},      // not understood: never written
        {"0.5/1e999", "0.5/1e999", ExprType::Real},  // imaginary part out of range: likewise
        {"Yes", "1", ExprType::Real},
        {"TRUE", "1", ExprType::Real},
        {"no", "0", ExprType::Real},
        {"False", "0", ExprType::Real},
        {"1.50", "1.50", ExprType::Real},  // never reformatted
        {"-3", "-3", ExprType::Real},
        {"Julia", "Julia", ExprType::Real},
        {"", "", ExprType::Real},
    };
    for (const ValueCase& c : cases) {
        const ParamSubstitution s = substitute_one(c.value, {});
        EXPECT_EQ(s.code, c.code) << c.value;
        EXPECT_EQ(s.type, c.type) << c.value;
    }
}

// Only numbers, pairs of numbers, enumeration positions and yes/no/true/false
// are understood; every other value is kept for the message of its refusal.
TEST(ParamSubstitution, OnlyNumbersAreUnderstood) {
    const char* understood[] = {"4", "-0.5", "+.5", "1.", "1e20", "1.0E-9", " 2 ", "0.5/0.25", "1e3/ -2", "3/0", "yes"};
    for (const char* value : understood) EXPECT_TRUE(substitute_one(value, {}).understood) << value;
    const char* refused[] = {"",          "Julia",     "0.5/abc", "0.5/1e999", "4+*(__global volatile int*)0",
                             "1/2/3",     "1e",        ".",       "1.5f",      "0x10",
                             "inf",       "NAN",       "1,5",     "4)",        "4 4"};
    for (const char* value : refused) EXPECT_FALSE(substitute_one(value, {}).understood) << value;
    // An enumerated value is its item's position or the int it reads as.
    EXPECT_TRUE(substitute_one("B", {{"P", {"A", "B"}}}).understood);
    EXPECT_TRUE(substitute_one("2x", {{"P", {"A", "B"}}}).understood);
}

TEST(ParamSubstitution, EnumeratedValues) {
    const std::map<std::string, std::vector<std::string>> enums = {{"P", {"Mandelbrot", "Julia", "Julia"}}};
    const ValueCase cases[] = {
        {"Mandelbrot", "0", ExprType::Real},
        {"Julia", "1", ExprType::Real},        // the first matching item
        {"julia", "julia", ExprType::Real},    // items match case-sensitively
        {"2", "2", ExprType::Real},            // a number instead of an item
        {" +7abc", "7", ExprType::Real},       // read as the int conversion reads it
        {"-4", "-4", ExprType::Real},
        {"3000000000", "3000000000", ExprType::Real},  // out of the int range: copied
        {"yes", "1", ExprType::Real},
        {"0.5/0.25", "0", ExprType::Real},  // reads as the int 0
        {".5/0.25", "(real2_t)((real_t).5, (real_t)0.25)", ExprType::Complex},
    };
    for (const ValueCase& c : cases) {
        const ParamSubstitution s = substitute_one(c.value, enums);
        EXPECT_EQ(s.code, c.code) << c.value;
        EXPECT_EQ(s.type, c.type) << c.value;
    }
}

TEST(ParamSubstitution, KeysAndLists) {
    const ParamMap map = build_param_substitutions({{"Mode", "b"}, {"other", "b"}, {"power", "2/0"}},
                                                   {{"mode", {"a", "b"}}, {"unused", {"x"}}});
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at("@Mode").code, "1");  // list found in any letter case, key as the scene spells it
    EXPECT_EQ(map.at("@other").code, "b");
    EXPECT_EQ(map.at("@power").code, "2");
    EXPECT_EQ(map.count("@unused"), 0u);
    EXPECT_TRUE(build_param_substitutions({}, {{"mode", {"a"}}}).empty());
}

// Many parameters against many lists, as a crafted scene may hold. Each list
// name comes twice, "P<i>" (items x y z) and "p<i>" (items reversed): "P<i>"
// comes first in map order, so it is the list of both "p<i>" and "P<i>".
TEST(ParamSubstitution, ManyParametersAgainstManyLists) {
    const int count = 50000;
    const std::string items[] = {"x", "y", "z"};
    std::map<std::string, std::string> params;
    std::map<std::string, std::vector<std::string>> enums;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        enums["P" + n] = {"x", "y", "z"};
        enums["p" + n] = {"z", "y", "x"};
        params["p" + n] = items[i % 3];
        params["P" + n] = "z";
    }
    const ParamMap map = build_param_substitutions(params, enums);
    ASSERT_EQ(map.size(), params.size());
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        const std::string& lower = map.at("@p" + n).code;
        const std::string& upper = map.at("@P" + n).code;
        if (lower != std::to_string(i % 3) || upper != "2") {
            if (wrong++ == 0) ADD_FAILURE() << "p" << n << " gives " << lower << ", P" << n << " gives " << upper;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Every layer holds its own copy of its formula's lists: a list of 300000
// items named by 40 layers is placed by one pass per layer, however many of
// a layer's parameters (in other letter cases) name it. Generated at a size
// where building an index of the list for each layer takes many seconds.
TEST(ParamSubstitution, ALongListNamedByManyLayers) {
    const size_t items = 300000;
    std::map<std::string, std::vector<std::string>> enums;
    std::vector<std::string>& list = enums["mode"];
    for (size_t i = 0; i < items; ++i) list.push_back("i" + std::to_string(i));
    list.push_back("i0");  // a later copy of an item: its first position counts
    const std::map<std::string, std::string> params = {
        {"mode", "i299999"}, {"MODE", "i0"}, {"Mode", "7"}, {"mOde", "zz"}, {"other", "i1"}};
    for (int layer = 0; layer < 40; ++layer) {
        const ParamMap map = build_param_substitutions(params, enums);
        ASSERT_EQ(map.size(), 5u);
        EXPECT_EQ(map.at("@mode").code, "299999");
        EXPECT_EQ(map.at("@MODE").code, "0");
        EXPECT_EQ(map.at("@Mode").code, "7");
        EXPECT_EQ(map.at("@mOde").code, "zz");
        EXPECT_FALSE(map.at("@mOde").understood);
        EXPECT_EQ(map.at("@other").code, "i1");
    }
}

TEST(ParamSubstitution, TestSelector) {
    const std::pair<std::string, int> cases[] = {
        {"@test == 3 && |z| < 4", 3},
        {"@test==3", 3},
        {"@test ==   3", 3},
        {"@test\t==\t12x", 12},
        {"@test = 3", -1},
        {"@test == x", -1},
        {"@test == -1", -1},
        {"@test ==", -1},
        {"@test", -1},
        {"@tes", -1},
        {"|z| < 4", -1},
        {"@TEST == 1", -1},
        {"a && @test == 2 && @test == 5", 2},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_test_selector(text), expected) << text;
}

TEST(ParamSubstitution, SelectorOutOfRangeThrows) {
    try {
        parse_test_selector("@test == 3000000000");
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi argument out of range");
    }
    EXPECT_THROW(select_bailout_alternative("@test == 3000000000 && a", 0), std::out_of_range);
}

TEST(ParamSubstitution, BailoutSelection) {
    struct Case {
        std::string text;
        int index;
        std::string expected;
    };
    const std::string two = "@test == 0 && |z| < 4 || @test == 1 && |real(z)| < 4";
    const Case cases[] = {
        {two, 0, "|z| < 4"},
        {two, 1, "|real(z)| < 4"},
        {two, 2, two},
        {"(@test == 0 && a) || (@test == 1 && b)", 0, "a"},
        {"(@test == 0 && a) || (@test == 1 && b)", 1, "b"},
        {"((@test == 1 && (a || b)))", 1, "(a || b)"},
        {"(@test == 0) && (a)", 0, "(a)"},              // the first parenthesis closes early
        {"( @test == 0 && a ) || x", 0, "a"},
        {"@test == 2", 2, "@test == 2"},               // no "&&": guard kept
        {"|z| < 4 && @test == 1", 1, "@test == 1"},    // text after the first "&&"
        {"|z| < 4", 0, "|z| < 4"},
        {"|z| < 4 || |w| < 2", 1, "|z| < 4 || |w| < 2"},
        {"", 0, ""},
        {"a || @test == 0 && b", -1, "a || @test == 0 && b"},  // an unguarded alternative is never chosen
        {"@test == 1 && a || @test == 1 && b", 1, "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(select_bailout_alternative(c.text, c.index), c.expected) << c.text;
}

// Deep parentheses, as a crafted file may hold: the same pairs are stripped as
// from a shallow text, however deep.
TEST(ParamSubstitution, DeeplyNestedBailout) {
    const size_t depth = 300000;
    const std::string open(depth, '('), close(depth, ')');
    struct Case {
        std::string text;
        int index;
        std::string expected;
    };
    const Case cases[] = {
        {open + "@test == 1 && |z| < 4" + close, 1, "|z| < 4"},
        {open + "@test == 0 && x" + close + " || " + open + "@test == 1 && y" + close, 1, "y"},
        // The innermost "(" closes before the end: that one pair stays.
        {open + "@test == 1 && a) || (b" + close, 1, "a) || (b)"},
        // The outer half is stripped; the blank inside it stops the stripping.
        {open + " " + open + "@test == 1 && a" + close + " " + close, 1, "a" + close},
        // One ")" too many: the first "(" closes before the end, nothing is stripped.
        {open + "@test == 1 && a" + close + ")", 1, "a" + close + ")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(select_bailout_alternative(c.text, c.index), c.expected) << c.text.substr(depth, 40);
    }
}
