// Enumeration lists as static conditions read them, and what building them
// costs against a load's budget.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "scene/formula_parser.h"
#include "scene/load_budget.h"

namespace {

const std::string budget_line = "the scene and its formula files unpack to more than 512 MiB";

// The message of the runtime error that `action` throws, or "no error".
template <typename Action>
std::string error_of(Action action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace

// An item compares by its first position: a value that stands for a later
// copy of an item (given as a number) chooses no item.
TEST(EnumChoice, RepeatedItemsAndNumbers) {
    const EnumLists enums = {{"Pick", {"a", "b", "a", "c"}}};
    const struct {
        const char* value;
        const char* true_for;  // the one item the value chooses, or ""
    } cases[] = {
        {"a", "a"}, {"b", "b"}, {"1", "b"}, {" 3x", "c"}, {"2", ""}, {"0", "a"}, {"4", ""}, {"-1", ""}, {"A", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ParamValues params = {{"pICK", c.value}};
        for (const char* item : {"a", "b", "c", "d"}) {
            const bool expected = std::string(item) == c.true_for;
            EXPECT_EQ(eval_static_condition(params, enums, "@pick == \"" + std::string(item) + "\""), expected) << item;
            EXPECT_EQ(eval_static_condition(params, enums, "@pick != \"" + std::string(item) + "\""), !expected) << item;
        }
    }
}

// Every section of every reading decides its conditions on a list of 300000
// items: generated at a size where indexing the list once per section takes
// seconds.
TEST(EnumChoice, ALongListDecidesEverySectionOfManyReadings) {
    const size_t items = 300000;
    std::string enum_line = "  enum =";
    for (size_t i = 0; i < items; ++i) enum_line += " \"i" + std::to_string(i) + "\"";
    const std::string chain = "if @mode == \"i299999\"\nlast\nelseif @mode == \"i0\"\nfirst\nelse\nother\nendif\n";
    const std::string default_section = "default:\nparam mode\n" + enum_line + "\nendparam\n";
    const std::string fractal = "init:\n" + chain + "loop:\n" + chain + "bailout:\n|z| < 4\n" + default_section;
    const std::string coloring = "init:\n" + chain + "loop:\n" + chain + "final:\n" + chain + default_section;
    const struct {
        const char* value;
        const char* branch;
    } cases[] = {{"i299999", "last"}, {"i0", "first"}, {"299999", "last"}, {"i5", "other"}, {"none", "other"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Layer layer;
        layer.params["mode"] = c.value;
        parse_fractal_formula(fractal, layer);
        EXPECT_EQ(layer.init, c.branch);
        EXPECT_EQ(layer.loop, c.branch);
        layer.outside.params["Mode"] = c.value;
        parse_coloring_formula(coloring, layer.outside);
        EXPECT_EQ(layer.outside.final, c.branch);
    }
}

// The items of a line, and the parameters of a function header, are counted
// before they are built, each at its size as a string: with 1000 bytes of the
// budget left, 100 items or parameters of 400 bytes of text are refused and
// nothing is added.
TEST(EnumLists, WhatALineBuildsIsCountedFirst) {
    LoadBudget budget{max_scene_load_size - 1000};
    EnumLists enums;
    collect_enum_lists("param mode\n enum = \"a\" \"b\"\nendparam\n", enums, budget);
    EXPECT_EQ(enums.at("mode").size(), 2u);
    std::string items;
    for (int i = 0; i < 100; ++i) items += " \"x\"";
    EXPECT_EQ(error_of([&] { collect_enum_lists("param other\n enum =" + items + "\nendparam\n", enums, budget); }),
              budget_line);
    EXPECT_EQ(enums.count("other"), 0u);

    budget.used = max_scene_load_size - 1000;
    std::string params = "x a";
    for (int i = 0; i < 100; ++i) params += ",x a";
    std::vector<UserFunction> functions;
    EXPECT_EQ(error_of([&] { extract_user_functions("func f(" + params + ")\nendfunc\n", functions, budget); }),
              budget_line);
    EXPECT_TRUE(functions.empty());
}
