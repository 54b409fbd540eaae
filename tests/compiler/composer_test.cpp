// The composed program text: its pieces, their order and the compositing of
// the layers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/blend_library.h"
#include "compiler/blue_noise.h"
#include "compiler/complex_prelude.h"
#include "compiler/kernel_composer.h"

namespace {

// Gradient points lead with their entry number, so this gradient runs from black at entry 0 to
// white at entry 200. The table check at the end of OneGradientTableAndOneFunctionPerLayer reads
// its first row back against this.
Layer mandelbrot_layer() {
    Layer layer;
    layer.maxiter = 100;
    layer.init = "z = 0";
    layer.loop = "z = sqr(z) + c";
    layer.bailout = "|z| < 4";
    layer.gradient = {{0, 0, 0, 0}, {200, 255, 255, 255}};
    return layer;
}

// Every layer is a copy of the same Mandelbrot layer, so each test differs from the base scene
// only in the fields it sets.
Scene scene_with_layers(size_t count) {
    Scene scene;
    scene.width = 64;
    scene.height = 48;
    scene.layers.assign(count, mandelbrot_layer());
    return scene;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character past each match, so overlapping matches all count: "aa" occurs
// 3 times in "aaaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The text between `begin` (included) and the next `end` (excluded).
std::string section(const std::string& text, const std::string& begin, const std::string& end) {
    // An absent begin gives "", which the blue-noise test treats as a missing table.
    const size_t from = text.find(begin);
    if (from == std::string::npos) return "";
    // If end is absent, find returns npos and the length runs past the text, so substr returns
    // everything from begin onward.
    return text.substr(from, text.find(end, from) - from);
}

}  // namespace

// Precision 7 expects the same float header as 0, so only 1 is expected to select double.
TEST(Composer, PrecisionHeaderThenFixedLibrariesThenLoopGuard) {
    struct Case {
        int precision;
        std::string header;
    };
    const Case cases[] = {
        {0, "typedef float real_t;\ntypedef float2 real2_t;\n"},
        {1, "#pragma OPENCL EXTENSION cl_khr_fp64 : enable\ntypedef double real_t;\ntypedef double2 real2_t;\n"},
        {7, "typedef float real_t;\ntypedef float2 real2_t;\n"},
    };
    for (const Case& c : cases) {
        Scene scene = scene_with_layers(1);
        scene.precision = c.precision;
        const std::string text = compose_kernel_source(scene);
        // The text must open with exactly this: precision header, complex prelude, blend library,
        // a blank line, then the loop-guard define.
        const std::string expected_start = c.header + complex_prelude_source() + blend_library_source() + "\n" +
                                           "// Maximum iterations for formula-internal while/repeat loops\n"
                                           "#define MAX_FORMULA_LOOP_ITERS 10000\n\n";
        EXPECT_EQ(text.substr(0, expected_start.size()), expected_start) << "precision " << c.precision;
        EXPECT_EQ(count_of(text, "cl_khr_fp64"), c.precision == 1 ? 1u : 0u);
    }
}

// Sampling level 0 keeps plain R2 offsets; level 2 adds the two 64x64 blue-noise tables, indexed
// by the pixel coordinates masked to 0..63.
TEST(Composer, BlueNoiseTablesOnlyWithSampling) {
    Scene scene = scene_with_layers(1);
    const std::string plain = compose_kernel_source(scene);
    EXPECT_FALSE(contains(plain, "blue_noise"));
    EXPECT_TRUE(contains(plain, "        // Roberts R2 quasi-random\n"));

    scene.sampling_level = 2;
    const std::string sampled = compose_kernel_source(scene);
    EXPECT_TRUE(contains(sampled, "        // Roberts R2 quasi-random + blue noise Cranley-Patterson rotation\n"));
    EXPECT_TRUE(contains(sampled, "r2x += blue_noise_0[(gy & 63) * 64 + (gx & 63)] * (1.0f / 255.0f);"));
    EXPECT_TRUE(contains(sampled, "r2y += blue_noise_1[(gy & 63) * 64 + (gx & 63)] * (1.0f / 255.0f);"));

    // The composed tables must hold exactly what the generator gives for these two seeds, in that
    // order.
    const std::vector<uint8_t> maps[] = {generate_blue_noise(0x12345678u), generate_blue_noise(0x87654321u)};
    for (int k = 0; k < 2; ++k) {
        const std::string name = "blue_noise_" + std::to_string(k);
        const std::string table = section(sampled, "__constant uchar " + name + "[4096] = {", "};\n");
        ASSERT_FALSE(table.empty()) << name;
        // 4096 entries laid out 32 to a row make 128 rows. Every entry but the last is followed by
        // a comma, hence 4095.
        EXPECT_EQ(count_of(table, "\n    "), 128u);
        EXPECT_EQ(count_of(table, ","), 4095u);
        std::string first_line = "{\n    ";
        for (int i = 0; i < 32; ++i) first_line += std::to_string(maps[k][i]) + ",";
        // The first row must be the map's entries 0..31, each followed by a comma, then a new row.
        EXPECT_TRUE(contains(table, first_line + "\n    ")) << name;
    }
    // The tables stand after the loop guard and before the first gradient.
    EXPECT_LT(sampled.find("#define MAX_FORMULA_LOOP_ITERS"), sampled.find("blue_noise_0[4096]"));
    EXPECT_LT(sampled.find("blue_noise_1[4096]"), sampled.find("L0_gradient[1200]"));
    // Only a blank line may separate the last table's closing brace from the first gradient.
    EXPECT_TRUE(contains(sampled, "\n};\n\n__constant float L0_gradient[1200] = {"));
}

// Each layer gets its own L<i>_gradient table and eval_layer_<i> function, numbered by its index
// in scene.layers.
TEST(Composer, OneGradientTableAndOneFunctionPerLayer) {
    const std::string text = compose_kernel_source(scene_with_layers(3));
    for (int i = 0; i < 3; ++i) {
        const std::string gradient = "__constant float L" + std::to_string(i) + "_gradient[1200] = {";
        EXPECT_EQ(count_of(text, gradient), 1u);
        EXPECT_EQ(count_of(text, "float4 eval_layer_" + std::to_string(i) + "("), 1u);
        const std::string table = section(text, gradient, "};\n");
        // 1200 floats over 100 rows is 12 to a row. Each is written with an "f" suffix and all but
        // the last carry a comma, hence 1199 "f,".
        EXPECT_EQ(count_of(table, "\n    "), 100u);
        EXPECT_EQ(count_of(table, "f,"), 1199u);
    }
    EXPECT_EQ(count_of(text, "_gradient[1200] = {"), 3u);
    EXPECT_EQ(count_of(text, "float4 eval_layer_"), 3u);
    // All tables first, then the layer functions in order, then the kernels.
    EXPECT_LT(text.find("L2_gradient[1200]"), text.find("float4 eval_layer_0("));
    EXPECT_LT(text.find("float4 eval_layer_0("), text.find("float4 eval_layer_1("));
    EXPECT_LT(text.find("float4 eval_layer_2("), text.find("__kernel void render_scene("));
    EXPECT_LT(text.find("__kernel void render_scene("), text.find("__kernel void imaging("));
    // Black at entry 0 and white at entry 200 of the first layer's gradient.
    EXPECT_TRUE(contains(text, "L0_gradient[1200] = {\n    0.00000000f,0.00000000f,0.00000000f,"));
}

// Layers composite from the highest index down to index 0, so the last layer is the bottom. It
// blends with blend_normal even though its mode here is multiply, while keeping its own opacity.
// Mode names ignore letter case. Opacity percent is written as a float with eight decimals: 50
// gives 0.50000000f and 33 gives 0.33000001f. Layer 1 sets no opacity and is written as
// 1.00000000f.
TEST(Composer, CompositesBottomUpWithTheBottomLayerNormal) {
    Scene scene = scene_with_layers(3);
    scene.layers[0].merge_mode = "Screen";
    scene.layers[0].opacity = 33;
    scene.layers[1].merge_mode = "MULTIPLY";
    scene.layers[2].merge_mode = "multiply";
    scene.layers[2].opacity = 50;
    const std::string text = compose_kernel_source(scene);
    // On failure the message shows the whole render_scene kernel, from its header to the imaging
    // kernel.
    EXPECT_TRUE(contains(text,
                         "        float4 canvas = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n"
                         "        float4 src;\n"
                         "        src = eval_layer_2(gx, gy, width, height, ox, oy);\n"
                         "        canvas = blend_normal(canvas, src, 0.50000000f);\n"
                         "        src = eval_layer_1(gx, gy, width, height, ox, oy);\n"
                         "        canvas = blend_multiply(canvas, src, 1.00000000f);\n"
                         "        src = eval_layer_0(gx, gy, width, height, ox, oy);\n"
                         "        canvas = blend_screen(canvas, src, 0.33000001f);\n"
                         "\n        pass_accum += canvas;\n"))
        << section(text, "__kernel void render_scene(", "__kernel void imaging(");
}

// A lone layer is also the bottom layer, so its hsladd mode is dropped for blend_normal.
TEST(Composer, SingleLayerIsAlwaysNormal) {
    Scene scene = scene_with_layers(1);
    scene.layers[0].merge_mode = "hsladd";
    const std::string text = compose_kernel_source(scene);
    EXPECT_TRUE(contains(text, "        canvas = blend_normal(canvas, src, 1.00000000f);\n"));
    EXPECT_FALSE(contains(text, "canvas = blend_hsladd"));
}

// Parsing ignores letter case and accepts "subtract" and "add" as aliases. PassThrough stays a
// distinct mode but is written as blend_normal. An unknown word such as "colour", or empty text,
// falls back to Normal.
TEST(Composer, MergeModes) {
    struct Case {
        const char* text;
        BlendMode mode;
        const char* function;
    };
    const Case cases[] = {
        {"normal", BlendMode::Normal, "blend_normal"},
        {"multiply", BlendMode::Multiply, "blend_multiply"},
        {"Multiply", BlendMode::Multiply, "blend_multiply"},
        {"screen", BlendMode::Screen, "blend_screen"},
        {"overlay", BlendMode::Overlay, "blend_overlay"},
        {"darken", BlendMode::Darken, "blend_darken"},
        {"lighten", BlendMode::Lighten, "blend_lighten"},
        {"subtraction", BlendMode::Subtraction, "blend_subtraction"},
        {"subtract", BlendMode::Subtraction, "blend_subtraction"},
        {"addition", BlendMode::Addition, "blend_addition"},
        {"ADD", BlendMode::Addition, "blend_addition"},
        {"color", BlendMode::Color, "blend_color"},
        {"luminance", BlendMode::Luminance, "blend_luminance"},
        {"saturation", BlendMode::Saturation, "blend_saturation"},
        {"HslAdd", BlendMode::HslAdd, "blend_hsladd"},
        {"passthrough", BlendMode::PassThrough, "blend_normal"},
        {"colour", BlendMode::Normal, "blend_normal"},
        {"", BlendMode::Normal, "blend_normal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_merge_mode(c.text), c.mode) << c.text;
        EXPECT_EQ(blend_function_name(parse_merge_mode(c.text)), c.function) << c.text;
    }
}

// The sample loop runs 2^samples_per_pass_log2 times: log2 3 gives 8. A scene that leaves the
// field unset gets a bound of 1.
TEST(Composer, SampleLoopBoundFollowsSamplesPerPass) {
    Scene scene = scene_with_layers(1);
    EXPECT_TRUE(contains(compose_kernel_source(scene), "    for (int _si = 0; _si < 1; _si++) {\n"));
    scene.samples_per_pass_log2 = 3;
    EXPECT_TRUE(contains(compose_kernel_source(scene), "    for (int _si = 0; _si < 8; _si++) {\n"));
}

TEST(Composer, ImagingRoundsToTheNearestByte) {
    const std::string text = compose_kernel_source(scene_with_layers(1));
    // convert_uchar4_sat_rte rounds to nearest even and clamps to 0..255 after scaling by 255.
    EXPECT_TRUE(contains(text, "    output[pixel] = convert_uchar4_sat_rte((float4)(srgb, 1.0f) * 255.0f);\n}\n"));
    // The text ends with the imaging kernel's closing brace, so imaging is the last piece written.
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

// Composing the same scene twice must give identical text, so a composed text can stand in for its
// scene.
TEST(Composer, TextIsAPureFunctionOfTheScene) {
    Scene scene = scene_with_layers(2);
    scene.sampling_level = 1;
    const std::string text = compose_kernel_source(scene);
    EXPECT_EQ(compose_kernel_source(scene), text);

    Scene moved = scene;
    // A centre shift of 1e-12 must change the text, so the view is written into the program with
    // enough digits to show it.
    moved.layers[1].center_re += 1e-12;
    EXPECT_NE(compose_kernel_source(moved), text);
    Scene zoomed = scene;
    zoomed.layers[0].magn = 2;
    EXPECT_NE(compose_kernel_source(zoomed), text);
    Scene turned = scene;
    turned.layers[0].angle = 10;
    EXPECT_NE(compose_kernel_source(turned), text);
}

// A default Scene has no layers, and composing it throws rather than writing a kernel with an
// empty canvas.
TEST(Composer, SceneWithoutLayersIsRefused) {
    Scene scene;
    EXPECT_THROW(compose_kernel_source(scene), std::runtime_error);
}
