// The text of one layer function: mapping, transfers, gradient lookups, solid
// colours, colouring branches and the placement of the translated sections.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "compiler/layer_emitter.h"
#include "compiler/statement_translator.h"

namespace {

// A stream set up as the composer sets it: doubles at 17 significant digits.
std::ostringstream program_stream() {
    // Seventeen significant digits let doubles round-trip, which is why the expected texts show
    // 0.10000000000000001 and 0.0050000000000000001.
    std::ostringstream out;
    out << std::setprecision(17);
    return out;
}

// The tests change copies of this layer. Its init, loop and bailout are formula-language text that
// emit_layer translates.
Layer mandelbrot_layer() {
    Layer layer;
    layer.maxiter = 100;
    layer.init = "z = 0";
    layer.loop = "z = sqr(z) + c";
    layer.bailout = "|z| < 4";
    return layer;
}

Scene scene_of_size(int width, int height) {
    Scene scene;
    scene.width = width;
    scene.height = height;
    return scene;
}

// Emits the whole layer function with the prefix "L<j>_" and a fresh TranslationBudget, so no
// budget use carries over from one test to another.
std::string layer_text(const Scene& scene, const Layer& layer, int j) {
    std::ostringstream out = program_stream();
    emit_layer(out, scene, layer, j, "L" + std::to_string(j) + "_", std::make_shared<TranslationBudget>());
    return out.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Restarting one character after each hit also counts overlapping occurrences.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(LayerEmitter, ClTypes) {
    // Only the exact lower-case "complex" and "int" get their own types. Any other text, including
    // "Complex" and the empty string, becomes real_t.
    EXPECT_EQ(cl_type_for("complex"), "real2_t");
    EXPECT_EQ(cl_type_for("int"), "int");
    EXPECT_EQ(cl_type_for("float"), "real_t");
    EXPECT_EQ(cl_type_for("Complex"), "real_t");
    EXPECT_EQ(cl_type_for(""), "real_t");
}

TEST(LayerEmitter, UserFunctionSignature) {
    UserFunction f;
    f.name = "f";
    f.return_type = "complex";
    f.params = {{"complex", "a"}, {"float", "b"}};
    // The signature keeps the parameter names as given. In the emitted definitions below they
    // carry the layer's renaming prefix.
    EXPECT_EQ(user_function_signature(f, "L0_"), "real2_t L0_f(real2_t a, real_t b)");
    UserFunction g;
    g.name = "g";
    g.return_type = "int";
    EXPECT_EQ(user_function_signature(g, "L2_"), "int L2_g()");
}

TEST(LayerEmitter, HeaderMapsPixelsByTheNarrowerSide) {
    // Exactly 4:3 uses the width rule, wider images the height rule: both give
    // 0.005 here, where the width rule would give 4/900 for the wider one.
    for (const Scene& scene : {scene_of_size(800, 600), scene_of_size(900, 600)}) {
        std::ostringstream out = program_stream();
        // Traced: 4 over 800 and 3 over 600 both give 0.005. For 900 by 600 the height rule still
        // gives 0.005.
        emit_layer_header(out, scene, Layer{}, 0);
        EXPECT_TRUE(contains(out.str(), "    const real_t pixel_size = (real_t)0.0050000000000000001;\n"))
            << out.str();
    }
    Layer layer;
    layer.magn = 4;
    std::ostringstream out = program_stream();
    // A 100-pixel square at magn 4 gets 0.01, which is 4/(4*100).
    emit_layer_header(out, scene_of_size(100, 100), layer, 0);
    EXPECT_TRUE(contains(out.str(), "pixel_size = (real_t)0.01;\n"));
}

TEST(LayerEmitter, HeaderWritesConstantsAndUnrotatedMapping) {
    Layer layer;
    layer.center_re = -0.75;
    layer.center_im = 0.1;
    layer.stretch = 2;
    layer.maxiter = 321;
    std::ostringstream out = program_stream();
    // Index 2 yields the banner "Layer 3" but the function eval_layer_2: the banner counts from 1,
    // the function name from 0.
    emit_layer_header(out, scene_of_size(800, 600), layer, 2);
    const std::string expected =
        "// ----- Layer 3 -----\n"
        "float4 eval_layer_2(int gx, int gy, int width, int height, real_t ox, real_t oy) {\n"
        "    const real_t center_re = (real_t)-0.75;\n"
        "    const real_t center_im = (real_t)0.10000000000000001;\n"
        "    const real_t pixel_size = (real_t)0.0050000000000000001;\n"
        "    const real_t stretch = (real_t)2;\n"
        "    const int maxiter = 321;\n"
        "    const real_t _angle_deg = (real_t)0;\n"
        "    real_t dx = ((real_t)gx + ox - (real_t)width * (real_t)0.5) * pixel_size / stretch;\n"
        "    real_t dy = ((real_t)gy + oy - (real_t)height * (real_t)0.5) * pixel_size;\n"
        "    real_t re = center_re + dx;\n"
        "    real_t im = center_im - dy;\n"
        "    real2_t pixel = (real2_t)(re, im);\n"
        "    real2_t z = (real2_t)(0.0, 0.0);\n"
        "    real2_t z_old = (real2_t)(0.0, 0.0);\n"
        "    int iter = 0;\n"
        "    real_t color_index = 0.0;\n"
        "    int _solid = 0;\n"
        "    float _sr = 0.0f, _sg = 0.0f, _sb = 0.0f;\n"
        "    float _sa = 1.0f;\n\n";
    // The whole header is compared verbatim. stretch divides only dx, and dy is subtracted from
    // center_im, so rows further down get a smaller im.
    EXPECT_EQ(out.str(), expected);
}

TEST(LayerEmitter, HeaderRotatesByTheAngle) {
    Layer layer;
    layer.angle = 90;
    std::ostringstream out = program_stream();
    // At 90 degrees the double cosine is 6.123233995736766e-17, not 0. The rotation writes cos and
    // sin as literals: re = cos*dx + sin*dy and im = -(-sin*dx + cos*dy).
    emit_layer_header(out, scene_of_size(800, 600), layer, 0);
    EXPECT_TRUE(contains(out.str(),
                         "    real_t re = center_re + (real_t)6.123233995736766e-17 * dx + (real_t)1 * dy;\n"
                         "    real_t im = center_im - ((real_t)-1 * dx + (real_t)6.123233995736766e-17 * dy);\n"))
        << out.str();
}

TEST(LayerEmitter, TransferLines) {
    struct Case {
        const char* transfer;
        double density;
        const char* text;
    };
    // sqrt and log take fabs of the scaled index, while sqr and linear keep its sign. Names are
    // matched exactly, so "SQRT" falls back to the same plain scaling as "none".
    const Case cases[] = {
        {"sqrt", 1.0, "        float t = 2.0f * sqrt((float)(fabs(color_index) * (real_t)1));\n"},
        {"sqr", 0.5,
         "        float _tv = (float)(color_index * (real_t)0.5);\n        float t = 2.0f * _tv * _tv;\n"},
        {"log", 2.0, "        float t = 2.0f * log(1.0f + (float)(fabs(color_index) * (real_t)2));\n"},
        {"linear", 0.1, "        float t = (float)(color_index * (real_t)0.10000000000000001);\n"},
        {"none", 1.0, "        float t = (float)(color_index * (real_t)1);\n"},
        {"SQRT", 1.0, "        float t = (float)(color_index * (real_t)1);\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out = program_stream();
        emit_transfer(out, c.transfer, c.density);
        EXPECT_EQ(out.str(), c.text) << c.transfer;
    }
}

TEST(LayerEmitter, SolidColourIsLinearAndRestoresTheNumberFormat) {
    std::ostringstream out = program_stream();
    // 0x0000FF gives red 1, so the low byte is red. The 0.1 printed afterwards must come out at 17
    // digits again, which checks that the call's fixed 8-decimal format does not leak into the
    // stream.
    emit_solid_color(out, 0x0000FF, "=");
    out << " " << 0.1;
    EXPECT_EQ(out.str(), "_sr = 1.00000000f; _sg = 0.00000000f; _sb = 0.00000000f; 0.10000000000000001");

    std::ostringstream blue = program_stream();
    // The operator text is written as given, so the same call can assign or add.
    emit_solid_color(blue, 0xFF0000, "+=");
    EXPECT_EQ(blue.str(), "_sr += 0.00000000f; _sg += 0.00000000f; _sb += 1.00000000f;");
}

// With repeat, indexes wrap modulo 400, so t near 1 blends entry 399 with entry 0. Without repeat,
// both indexes clamp at 399, holding the gradient's end colour.
TEST(LayerEmitter, GradientLookupWrapsOrClampsAtTheEnd) {
    std::ostringstream ring = program_stream();
    emit_gradient_lookup(ring, "L1_gradient", true);
    EXPECT_EQ(ring.str(),
              "        float fidx = t * 400;\n"
              "        int idx0 = ((int)fidx) % 400;\n"
              "        int idx1 = (idx0 + 1) % 400;\n"
              "        float frac = fidx - floor(fidx);\n"
              "        _sr += L1_gradient[idx0*3+0]*(1.0f-frac) + L1_gradient[idx1*3+0]*frac;\n"
              "        _sg += L1_gradient[idx0*3+1]*(1.0f-frac) + L1_gradient[idx1*3+1]*frac;\n"
              "        _sb += L1_gradient[idx0*3+2]*(1.0f-frac) + L1_gradient[idx1*3+2]*frac;\n");

    std::ostringstream clamped = program_stream();
    emit_gradient_lookup(clamped, "L1_gradient", false);
    EXPECT_TRUE(contains(clamped.str(), "        int idx0 = min((int)fidx, 399);\n"
                                        "        int idx1 = min(idx0 + 1, 399);\n"));
}

TEST(LayerEmitter, InsideBranchWithoutColouring) {
    // Default TranslatedColoring values together with false flags stand for a layer with no inside
    // or outside colouring.
    const TranslatedColoring none;
    struct Case {
        uint32_t solid;
        bool transparent;
        const char* inside;
    };
    // A black opaque inside leaves its branch empty, and transparency sets alpha to 0. The third
    // case shows that a solid colour is added instead, with alpha untouched, even when transparent
    // is set.
    const Case cases[] = {
        {0, false, "    if (iter >= maxiter) {\n    } else {\n"},
        {0, true, "    if (iter >= maxiter) {\n        _sa = 0.0f;\n    } else {\n"},
        {0x0000FF, true,
         "    if (iter >= maxiter) {\n        _sr += 1.00000000f; _sg += 0.00000000f; _sb += 0.00000000f;\n"
         "    } else {\n"},
    };
    for (const Case& c : cases) {
        Layer layer;
        layer.solid_color = c.solid;
        layer.transparent = c.transparent;
        std::ostringstream out = program_stream();
        emit_coloring(out, layer, none, false, none, false, "L0_gradient");
        const std::string text = out.str();
        EXPECT_EQ(text.rfind("    // coloring\n", 0), 0u);
        EXPECT_TRUE(contains(text, c.inside)) << text;
        // Without an outside colouring the gradient repeats every 100 iterations.
        EXPECT_TRUE(contains(text, "        float t = iter / 100.0f;\n        t = t - floor(t);\n"));
        EXPECT_TRUE(contains(text, "    if (_solid) { _sr = "));
        EXPECT_TRUE(contains(text, " _sa = 1.0f; }\n    return (float4)(_sr, _sg, _sb, _sa);\n}\n\n"));
    }
}

TEST(LayerEmitter, ColouringBranchesPlaceFinalCodeAndTransfer) {
    Layer layer;
    layer.inside_transfer = "sqrt";
    layer.outside_transfer = "log";
    layer.outside.density = 0.5;
    layer.outside_repeat = false;
    TranslatedColoring inside;
    inside.final = "    color_index = 7;\n";
    TranslatedColoring outside;
    outside.final = "    color_index = 9;\n";
    std::ostringstream out = program_stream();
    // Inside keeps the default repeat and outside sets it off. So inside wraps with floor and %
    // 400, while outside clamps t and the indexes.
    emit_coloring(out, layer, inside, true, outside, true, "L0_gradient");
    const std::string text = out.str();
    // color_index is reset before each final section. The repeating branch zeroes t when it is not
    // finite. The clamped branch zeroes it when color_index is not finite or t is NaN.
    EXPECT_TRUE(contains(text, "    if (iter >= maxiter) {\n        color_index = 0.0;\n"
                               "    color_index = 7;\n"
                               "        float t = 2.0f * sqrt((float)(fabs(color_index) * (real_t)1));\n"
                               "        if (!isfinite(t)) t = 0.0f;\n"
                               "        t = t - floor(t);\n"
                               "        float fidx = t * 400;\n"
                               "        int idx0 = ((int)fidx) % 400;\n"))
        << text;
    EXPECT_TRUE(contains(text, "    } else {\n        color_index = 0.0;\n"
                               "    color_index = 9;\n"
                               "        float t = 2.0f * log(1.0f + (float)(fabs(color_index) * (real_t)0.5));\n"
                               "        if (!isfinite(color_index) || isnan(t)) t = 0.0f;\n"
                               "        t = clamp(t, 0.0f, 1.0f);\n"
                               "        float fidx = t * 400;\n"
                               "        int idx0 = min((int)fidx, 399);\n"))
        << text;
}

TEST(LayerEmitter, LayerWithoutUserFunctionsStartsWithItsBanner) {
    const std::string text = layer_text(scene_of_size(64, 64), mandelbrot_layer(), 0);
    EXPECT_EQ(text.rfind("// ----- Layer 1 -----\n", 0), 0u) << text;
    EXPECT_EQ(count_of(text, "float4 eval_layer_0("), 1u);
    // The constant 0 assigned to complex z is widened to (real2_t)(0, 0.0), and c is taken from
    // the mapped pixel before the formula's init.
    EXPECT_TRUE(contains(text, "    // init\n    real2_t c = pixel;\n    z = (real2_t)(0, 0.0);\n    z_old = z;\n"))
        << text;
    // z is saved before each loop pass and handed to z_old afterwards. sqr becomes csqr and |z| <
    // 4 becomes dot(z, z) < 4. The do-while always runs at least one pass.
    EXPECT_TRUE(contains(text, "\n    // iterate\n    bool _bailout = true;\n    do {\n    real2_t z_save = z;\n"
                               "    z = csqr(z) + c;\n    z_old = z_save;\n    _bailout = (dot(z, z) < 4);\n"
                               "    iter++;\n    } while (_bailout && iter < maxiter);\n\n    // coloring\n"))
        << text;
    EXPECT_FALSE(contains(text, "coloring init"));
    EXPECT_FALSE(contains(text, "// transform"));
}

TEST(LayerEmitter, BlankBailoutStopsAfterOnePass) {
    Layer layer = mandelbrot_layer();
    layer.bailout = "  \t";
    // A whitespace-only bailout becomes the constant 0, so the loop ends after its first pass.
    EXPECT_TRUE(contains(layer_text(scene_of_size(64, 64), layer, 0), "    _bailout = (0);\n"));
}

TEST(LayerEmitter, BailoutFollowsTheTestSelection) {
    Layer layer = mandelbrot_layer();
    layer.bailout = "@test == 0 && |z| < 4 || @test == 1 && |real(z)| < 4";
    layer.test_index = 1;
    // The @test selection is folded while translating. With test_index 1 only the real(z) branch,
    // written (z).x, remains in the condition.
    const std::string text = layer_text(scene_of_size(64, 64), layer, 0);
    const std::string test = text.substr(text.find("    _bailout = ("));
    const std::string condition = test.substr(0, test.find('\n'));
    EXPECT_TRUE(contains(condition, "(z).x")) << condition;
    EXPECT_FALSE(contains(condition, "dot(z, z)")) << condition;
    EXPECT_FALSE(contains(condition, "@test")) << condition;
}

TEST(LayerEmitter, UserFunctionsCarryTheLayerPrefix) {
    Layer layer = mandelbrot_layer();
    UserFunction f;
    f.name = "twice";
    f.return_type = "complex";
    f.params = {{"complex", "a"}};
    f.body = "return a * 2";
    layer.user_functions = {f};
    layer.loop = "z = twice(z) + c";
    // Each user function gets a prototype and then its definition ahead of the layer banner, named
    // with the layer prefix L2_. The call site inside the loop uses the same name.
    const std::string text = layer_text(scene_of_size(64, 64), layer, 2);
    // Its parameters are renamed like the formula's variables.
    EXPECT_EQ(text.rfind("real2_t L2_twice(real2_t L2u_a);\n\nreal2_t L2_twice(real2_t L2u_a) {\n"
                         "    return L2u_a * 2;\n}",
                         0),
              0u)
        << text;
    EXPECT_TRUE(contains(text, "}\n\n// ----- Layer 3 -----\nfloat4 eval_layer_2("));
    EXPECT_TRUE(contains(text, "L2_twice(z)"));
}

TEST(LayerEmitter, TransformsStandBeforeInitInListOrder) {
    Layer layer = mandelbrot_layer();
    Transform first;
    first.entry = "first";
    first.code = "c = c * 2";
    Transform empty;
    empty.entry = "empty";
    Transform second;
    second.entry = "second";
    second.code = "c = conj(c)";
    second.enabled = false;  // the flag is not consulted: only empty code skips a transform
    layer.transforms = {first, empty, second};
    const std::string text = layer_text(scene_of_size(64, 64), layer, 0);
    const size_t at_first = text.find("    // transform: first\n    {\n");
    const size_t at_second = text.find("    // transform: second\n    {\n");
    ASSERT_NE(at_first, std::string::npos) << text;
    ASSERT_NE(at_second, std::string::npos) << text;
    EXPECT_LT(at_first, at_second);
    EXPECT_LT(at_second, text.find("    // init\n"));
    EXPECT_FALSE(contains(text, "transform: empty"));
    // The last transform's block closes just before init, so init's c = pixel sees the moved
    // pixel.
    EXPECT_TRUE(contains(text, "    }\n\n    // init\n"));
}

TEST(LayerEmitter, ColouringSectionsStandInTheirPlaces) {
    Layer layer = mandelbrot_layer();
    layer.inside.init = "float n = 1";
    layer.inside.loop = "n = n + 1";
    layer.inside.final = "#index = n";
    layer.outside.final = "#index = 0.5";
    const std::string text = layer_text(scene_of_size(64, 64), layer, 0);
    const size_t inside_init = text.find("\n    // inside coloring init\n");
    const size_t outside_init = text.find("\n    // outside coloring init\n");
    const size_t loop = text.find("    do {\n");
    const size_t held = text.find("    if (_bailout) {\n");
    const size_t inside_loop = text.find("\n        // inside coloring accumulate\n");
    const size_t outside_loop = text.find("\n        // outside coloring accumulate\n");
    // This closing brace and iter++ end the if (_bailout) block that holds the accumulate
    // sections.
    const size_t end_of_loop = text.find("    }\n    iter++;\n    } while (_bailout && iter < maxiter);\n");
    ASSERT_NE(inside_init, std::string::npos) << text;
    // Inside init comes before outside init, and both precede the loop.
    EXPECT_LT(inside_init, outside_init);
    EXPECT_LT(outside_init, loop);
    // The colourings accumulate only after a pass that the bailout lets through.
    EXPECT_LT(text.find("    _bailout = ("), held);
    EXPECT_LT(held, inside_loop);
    EXPECT_LT(inside_loop, outside_loop);
    EXPECT_LT(outside_loop, end_of_loop);
}

TEST(LayerEmitter, ColouringVariablesCarryTheirColouringsPrefix) {
    // Both colourings declare sum; each gets a name of its own in the function.
    Layer layer = mandelbrot_layer();
    layer.inside.init = "sum = 0";
    layer.inside.loop = "sum = sum + |z|";
    layer.inside.final = "#index = sum";
    layer.outside = layer.inside;
    const std::string text = layer_text(scene_of_size(64, 64), layer, 1);
    EXPECT_TRUE(contains(text, "L1in_sum")) << text;
    EXPECT_TRUE(contains(text, "L1out_sum")) << text;
    // Each occurrence of sum must be preceded by "in_" or by "ut_", the tail of "out_". Near the
    // start of the text the three-character window shrinks.
    for (size_t at = text.find("sum"); at != std::string::npos; at = text.find("sum", at + 1)) {
        const std::string before = text.substr(at < 3 ? 0 : at - 3, at < 3 ? at : 3);
        EXPECT_TRUE(before == "in_" || before == "ut_") << "unprefixed sum at " << at << ":\n" << text;
    }
}

TEST(LayerEmitter, FormulaVariablesCarryTheLayerPrefix) {
    Layer layer = mandelbrot_layer();
    layer.init = "z = 0\nre = 1";
    layer.loop = "z = sqr(z) + c\nre = re + 1";
    layer.bailout = "|z| < 4 && re < 100";
    const std::string text = layer_text(scene_of_size(64, 64), layer, 0);
    // The formula's re becomes L0f_re, so it cannot collide with the mapping's local re declared
    // in the header.
    EXPECT_TRUE(contains(text, "    L0f_re = 1;\n")) << text;
    EXPECT_TRUE(contains(text, "    L0f_re = L0f_re + 1;\n")) << text;
    EXPECT_TRUE(contains(text, "L0f_re < 100);\n")) << text;
    // The mapping's own re stays as it is.
    EXPECT_TRUE(contains(text, "    real_t re = center_re + dx;\n    real_t im = center_im - dy;\n    real2_t pixel = (real2_t)(re, im);\n"));
}

TEST(LayerEmitter, TransformsMoveThePixelAndKeepTheirVariablesApart) {
    // A transform's c is the sample's point; its variables are its own.
    Layer layer = mandelbrot_layer();
    Transform shift;
    shift.entry = "shift";
    shift.code = "iter = 2\nc = c * iter";
    // The default Transform has empty code and is skipped, yet it still takes position 0, so
    // shift's variables use the prefix L3t1_.
    layer.transforms = {Transform{}, shift};
    const std::string text = layer_text(scene_of_size(64, 64), layer, 3);
    // Inside a transform, c means pixel. Its iter is a local real_t initialised to 0 in its own
    // block, separate from the loop counter.
    EXPECT_TRUE(contains(text, "    {\n    real_t L3t1_iter = 0;\n    L3t1_iter = 2;\n    pixel = pixel * L3t1_iter;\n    }\n"))
        << text;
    EXPECT_TRUE(contains(text, "    // init\n    real2_t c = pixel;\n")) << text;
}

TEST(LayerEmitter, EntryNamesInCommentsKeepToTheirLine) {
    Layer layer = mandelbrot_layer();
    Transform move;
    move.entry = "Inv\\ ?\?/ two\nlines";
    move.code = "#pixel = 0";
    layer.transforms = {move};
    const std::string text = layer_text(scene_of_size(64, 64), layer, 0);
    // Backslash, question marks and the newline each become an underscore, so the comment stays on
    // one line and nothing can splice it into the next.
    EXPECT_TRUE(contains(text, "    // transform: Inv_ __/ two_lines\n    {\n")) << text;
}
