/*
 * Tests the reader at three levels. parse_key_values splits one line into key=value pairs,
 * split_formula_params sorts p_ and f_ keys into parameter and function maps, and
 * parse_parameter_entry fills a Scene from a body of section headers such as layer:, formula: or
 * fractal: followed by key lines. The cases pin down the header rules, the Layer defaults,
 * gradient index wrapping and the exceptions that malformed numbers raise.
 */
#include "scene/parameter_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Starts each case from a fresh default Scene, so a case sees only what its own body sets.
Scene read_entry(const std::string& body) {
    Scene scene;
    parse_parameter_entry(body, scene);
    return scene;
}

}  // namespace

// A key is a run of letters, digits and underscores placed directly before =. A hyphen or
// non-ASCII bytes cut it, so a-b=1 keeps only b, and blanks around = drop the pair. A quoted value
// may hold blanks and runs to the end when unclosed, and a backslash does not escape the quote.
// Later duplicates win, and keys are case-sensitive.
TEST(KeyValues, Grammar) {
    const struct {
        const char* text;
        KeyValues values;
    } cases[] = {
        {" a=1 b=two\tc=3.5", {{"a", "1"}, {"b", "two"}, {"c", "3.5"}}},
        {"x=\"a b\" y=2", {{"x", "a b"}, {"y", "2"}}},
        {"x=\"open y=2", {{"x", "open y=2"}}},
        {"a= b=1", {{"a", ""}, {"b", "1"}}},
        {"a = 1", {}},
        {"k=1 k=2", {{"k", "2"}}},
        {"K=1 k=2", {{"K", "1"}, {"k", "2"}}},
        {"a-b=1", {{"b", "1"}}},
        {"tail", {}},
        {"v=", {{"v", ""}}},
        {"p=\"back\\\" q=1", {{"p", "back\\"}, {"q", "1"}}},
        {"\xc3\xa9=1 ok=2", {{"ok", "2"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_key_values(c.text), c.values);
    }
}

// Only lowercase p_ and f_ count: the prefix is stripped, a key with nothing after it is dropped,
// an existing entry such as old is overwritten, and keys like P_x or entry go to neither map.
TEST(KeyValues, FormulaParameterPrefixes) {
    std::map<std::string, std::string> params = {{"old", "1"}}, funcs;
    split_formula_params(parse_key_values("p_=1 p_Power=3/0 f_fn1=sin P_x=1 p_old=2 f_=x entry=e"), params, funcs);
    EXPECT_EQ(params, (std::map<std::string, std::string>{{"Power", "3/0"}, {"old", "2"}}));
    EXPECT_EQ(funcs, (std::map<std::string, std::string>{{"fn1", "sin"}}));
}

// Lines before the first layer: header belong to the first layer. A header must be the exact
// lowercase word with the colon attached, and a ; comment ending in a colon is not a header. A
// repeated formula: header keeps writing the same layer, so maxiter ends at 200. Each transform:
// header appends a transform, even an empty one.
TEST(ParameterEntry, LayersAndSections) {
    const Scene scene = read_entry(
        "  mapping:  \n"        // before the first layer header: belongs to the first layer
        "  center=-0.5/0.25 magn=2 angle=30 stretch=1.5\n"
        "layer:\n"
        "  caption=\"Back\" opacity=40 mergemode=Multiply transparent=yes\n"
        "formula:\n"
        "  maxiter=100 filename=\"my formulas.ufm\" entry=Mandel p_bailout=4 f_fn1=sqr\n"
        "; a comment ending in a colon:\n"
        "formula:\n"
        "  maxiter=200\n"
        "inside:\n"
        "  transfer=Sqrt filename=a.ucl entry=In density=0.5 solid=-1 p_x=1\n"
        "outside:\n"
        "  transfer=log filename=b.ucl entry=Out density=2 repeat=no f_f=cos\n"
        "transform:\n"
        "  filename=t.uxf entry=T1 p_a=1\n"
        "transform:\n"
        "  filename=t.uxf entry=T2 enabled=no\n"
        "transform:\n"
        "Layer:\n"             // capital: no layer, its lines are content of "Layer"
        "  opacity=1\n"
        "layer :\n"            // blank before the colon: not "layer" either
        "layer:\n"
        "  transparent=Yes opacity=abc\n"
        "outside:\n"
        "  repeat=false\n"
        "fractal:\n"
        "  width=640 height=480\n");
    EXPECT_EQ(scene.width, 640);
    EXPECT_EQ(scene.height, 480);
    ASSERT_EQ(scene.layers.size(), 2u);

    const Layer& a = scene.layers[0];
    EXPECT_DOUBLE_EQ(a.center_re, -0.5);
    EXPECT_DOUBLE_EQ(a.center_im, 0.25);
    EXPECT_DOUBLE_EQ(a.magn, 2.0);
    EXPECT_DOUBLE_EQ(a.angle, 30.0);
    EXPECT_DOUBLE_EQ(a.stretch, 1.5);
    EXPECT_EQ(a.opacity, 40);
    // mergemode is stored lowercased, while transfer names such as Sqrt keep their case.
    EXPECT_EQ(a.merge_mode, "multiply");
    EXPECT_TRUE(a.transparent);
    EXPECT_EQ(a.maxiter, 200);
    EXPECT_EQ(a.fractal_file, "my formulas.ufm");
    EXPECT_EQ(a.fractal_entry, "Mandel");
    EXPECT_EQ(a.params.at("bailout"), "4");
    EXPECT_EQ(a.funcs.at("fn1"), "sqr");
    EXPECT_EQ(a.inside_transfer, "Sqrt");
    EXPECT_EQ(a.inside_file, "a.ucl");
    EXPECT_EQ(a.inside_entry, "In");
    EXPECT_DOUBLE_EQ(a.inside.density, 0.5);
    // solid=-1 wraps through the unsigned parser to 4294967295.
    EXPECT_EQ(a.solid_color, 4294967295u);
    EXPECT_EQ(a.inside.params.at("x"), "1");
    EXPECT_EQ(a.outside_transfer, "log");
    EXPECT_EQ(a.outside_entry, "Out");
    EXPECT_DOUBLE_EQ(a.outside.density, 2.0);
    EXPECT_FALSE(a.outside_repeat);
    EXPECT_EQ(a.outside.funcs.at("f"), "cos");
    ASSERT_EQ(a.transforms.size(), 3u);
    EXPECT_EQ(a.transforms[0].entry, "T1");
    EXPECT_EQ(a.transforms[0].filename, "t.uxf");
    EXPECT_EQ(a.transforms[0].params.at("a"), "1");
    EXPECT_TRUE(a.transforms[0].enabled);
    EXPECT_EQ(a.transforms[1].entry, "T2");
    EXPECT_FALSE(a.transforms[1].enabled);
    EXPECT_EQ(a.transforms[2].entry, "");
    EXPECT_TRUE(a.transforms[2].enabled);

    // Only an exact lowercase yes or no switches a flag: transparent=Yes leaves it false, and
    // repeat=false leaves outside_repeat true. opacity=abc raises nothing, and opacity stays at
    // its default of 100.
    const Layer& b = scene.layers[1];
    EXPECT_DOUBLE_EQ(b.magn, 1.0);
    EXPECT_EQ(b.maxiter, 250);
    EXPECT_EQ(b.opacity, 100);
    EXPECT_FALSE(b.transparent);
    EXPECT_TRUE(b.outside_repeat);
    EXPECT_TRUE(b.transforms.empty());
    EXPECT_TRUE(b.fractal_entry.empty());
}

TEST(ParameterEntry, EntriesWithoutLayersAndCenterWithoutSlash) {
    Scene scene = read_entry("fractal:\n width=0\nmapping:\n center=1.5\n");
    EXPECT_EQ(scene.width, 0);  // load_scene refuses it; the reader takes it
    EXPECT_TRUE(scene.layers.empty());

    // With no slash, the whole value becomes the real part and the imaginary part is 0.
    scene = read_entry("layer:\nmapping:\n center=1.5\n");
    EXPECT_DOUBLE_EQ(scene.layers.at(0).center_re, 1.5);
    EXPECT_DOUBLE_EQ(scene.layers.at(0).center_im, 0.0);
}

TEST(ParameterEntry, GradientPoints) {
    const Scene scene = read_entry(
        "layer:\ngradient:\n smooth=no index=0 color=255 index=-1 color=65280\n"
        " index=400 color=16711680 index=1000 index=3 color=1 myindex=-401 color=2 index=7 colorx=5\n");
    const Layer& layer = scene.layers.at(0);
    EXPECT_FALSE(layer.gradient_smooth);
    // Each row is index, r, g, b. The low byte of color is r, then g, then b, so 65280 gives
    // g=255. Indices wrap into 0..399: -1 becomes 399 and 400 becomes 0. The final index=7 with
    // colorx adds no point.
    const std::vector<std::vector<int>> expected = {
        {0, 255, 0, 0}, {399, 0, 255, 0}, {0, 0, 0, 255}, {200, 1, 0, 0}, {399, 2, 0, 0}};
    ASSERT_EQ(layer.gradient.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layer.gradient[i].index, expected[i][0]);
        EXPECT_EQ(layer.gradient[i].r, expected[i][1]);
        EXPECT_EQ(layer.gradient[i].g, expected[i][2]);
        EXPECT_EQ(layer.gradient[i].b, expected[i][3]);
    }
}

// The reader does not catch conversion errors. They reach the caller with the number helpers'
// exact texts, and this holds for an empty value or an empty part after the center slash.
TEST(ParameterEntry, MalformedNumbers) {
    const struct {
        const char* body;
        bool out_of_range;
        const char* message;
    } cases[] = {
        {"layer:\nformula:\n maxiter=abc", false, "invalid stoi argument"},
        {"layer:\nformula:\n maxiter=3000000000", true, "stoi argument out of range"},
        {"layer:\nmapping:\n center=1.5/", false, "invalid stod argument"},
        {"layer:\nmapping:\n magn=x", false, "invalid stod argument"},
        {"layer:\nmapping:\n angle=1e999", true, "stod argument out of range"},
        {"layer:\nmapping:\n stretch=", false, "invalid stod argument"},
        {"layer:\ninside:\n density=?", false, "invalid stod argument"},
        {"layer:\ninside:\n solid=4294967296", true, "stoul argument out of range"},
        {"layer:\ninside:\n solid=red", false, "invalid stoul argument"},
        {"layer:\noutside:\n density=nope", false, "invalid stod argument"},
        {"layer:\ngradient:\n index=5 color=green", false, "invalid stoul argument"},
        {"layer:\ngradient:\n index=", false, "invalid stoi argument"},
        {"layer:\ngradient:\n index=x color=1", false, "invalid stoi argument"},
        {"fractal:\n width=x", false, "invalid stoi argument"},
        {"fractal:\n height=99999999999", true, "stoi argument out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            read_entry(c.body);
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
