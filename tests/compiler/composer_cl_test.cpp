// Composed programs built and run on the OpenCL device: iteration counts,
// blend sums in the accumulation buffer, sample passes, imaging, and programs
// of many layers in both precisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/gradient_table.h"
#include "tests/compiler/composer_render.h"
#include "tests/compiler/expected_colours.h"

// The tests run kernels on the test device.
using ComposerComments = ProbeDeviceTest;
using ComposerImaging = ProbeDeviceTest;

namespace {

// Runs imaging over the image rounded up to 16 in each direction; `output`
// holds (rounded width × rounded height) pixels, of which only the first
// width × height belong to the image.
std::vector<cl_uchar4> run_imaging(const cl::Program& program, int width, int height, std::vector<Rgba> accum,
                                   float inv_samples, float exposure, float contrast) {
    const ProbeDevice& probe = probe_device();
    const size_t gw = round_up_16(width), gh = round_up_16(height);
    cl_uchar4 sentinel;
    for (int k = 0; k < 4; ++k) sentinel.s[k] = 7;
    std::vector<cl_uchar4> output(gw * gh, sentinel);
    accum.resize(gw * gh, Rgba{1, 1, 1, 1});
    cl_int err = CL_SUCCESS;
    cl::Buffer accum_buffer(probe.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, accum.size() * sizeof(Rgba),
                            accum.data(), &err);
    check(err, "clCreateBuffer");
    cl::Buffer output_buffer(probe.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                             output.size() * sizeof(cl_uchar4), output.data(), &err);
    check(err, "clCreateBuffer");
    cl::Kernel kernel(program, "imaging", &err);
    check(err, "clCreateKernel");
    check(kernel.setArg(0, accum_buffer), "clSetKernelArg");
    check(kernel.setArg(1, output_buffer), "clSetKernelArg");
    check(kernel.setArg(2, width), "clSetKernelArg");
    check(kernel.setArg(3, height), "clSetKernelArg");
    check(kernel.setArg(4, inv_samples), "clSetKernelArg");
    check(kernel.setArg(5, exposure), "clSetKernelArg");
    check(kernel.setArg(6, contrast), "clSetKernelArg");
    check(probe.queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(gw, gh), cl::NDRange(16, 16)),
          "clEnqueueNDRangeKernel");
    check(probe.queue.enqueueReadBuffer(output_buffer, CL_TRUE, 0, output.size() * sizeof(cl_uchar4),
                                        output.data()),
          "clEnqueueReadBuffer");
    return output;
}

// Mandelbrot on a 16 × 16 image whose pixel (gx, gy) is the point
// (0.5 + (gx - 8) / 4, 0.5 - (gy - 8) / 4); sample 0 lies at the pixel itself.
Layer mandelbrot_layer() {
    Layer layer;
    layer.center_re = 0.5;
    layer.center_im = 0.5;
    layer.maxiter = 50;
    layer.init = "z = 0";
    layer.loop = "z = sqr(z) + c";
    layer.bailout = "|z| < 4";
    // Black at entry 0 rising to white at entry 100, then back around the ring.
    layer.gradient_smooth = false;
    layer.gradient = {{0, 0, 0, 0}, {100, 255, 255, 255}};
    return layer;
}

Scene mandelbrot_scene(int precision) {
    Scene scene;
    scene.width = 16;
    scene.height = 16;
    scene.precision = precision;
    scene.layers = {mandelbrot_layer()};
    return scene;
}

// A layer of one colour: without a bailout the loop never runs and every pixel
// takes the outside colour at iteration 0, entry 0 of a one-point gradient.
Layer constant_layer(uint8_t r, uint8_t g, uint8_t b) {
    Layer layer;
    layer.bailout = "";
    layer.gradient = {{0, r, g, b}};
    return layer;
}

Rgba constant_colour(uint8_t r, uint8_t g, uint8_t b) {
    return {static_cast<float>(srgb_decoded(r / 255.0)), static_cast<float>(srgb_decoded(g / 255.0)),
            static_cast<float>(srgb_decoded(b / 255.0)), 1.0f};
}

// The grey of sRGB byte `byte`. Colours of mandelbrot_layer's gradient are
// worked out by hand from it: colour index t lies at entry 400 · t, entry e up
// to 100 holds byte 255 · e / 100 truncated, and from entry 100 the ramp runs
// back to black at entry 400. So one iteration (t = 0.01, entry 4) is byte 10,
// two are byte 20, four byte 40, five byte 51, and t = 0.5 (entry 200) is 170.
Rgba grey(uint8_t byte) {
    return constant_colour(byte, byte, byte);
}

float blend_channel(const std::string& mode, float d, float s) {
    if (mode == "multiply") return d * s;
    if (mode == "screen") return 1.0f - (1.0f - d) * (1.0f - s);
    if (mode == "overlay") return d < 0.5f ? 2.0f * d * s : 1.0f - 2.0f * (1.0f - d) * (1.0f - s);
    if (mode == "darken") return std::min(d, s);
    if (mode == "lighten") return std::max(d, s);
    if (mode == "subtraction") return d - s;
    if (mode == "addition") return d + s;
    throw std::invalid_argument("no host blend for " + mode);
}

// An opaque source over an opaque canvas.
Rgba host_blend(const std::string& mode, const Rgba& dst, const Rgba& src, float opacity) {
    const float a = src.a * opacity;
    if (mode == "normal") {
        const float out_a = a + dst.a * (1.0f - a);
        auto mix = [&](float d, float s) { return (s * a + d * dst.a * (1.0f - a)) / out_a; };
        return {mix(dst.r, src.r), mix(dst.g, src.g), mix(dst.b, src.b), out_a};
    }
    auto mix = [&](float d, float s) { return std::clamp(d + (blend_channel(mode, d, s) - d) * a, 0.0f, 1.0f); };
    return {mix(dst.r, src.r), mix(dst.g, src.g), mix(dst.b, src.b), a + dst.a * (1.0f - a)};
}

// Checks the pixels of mandelbrot_scene whose escape iteration is known.
void expect_known_escapes(const Scene& scene) {
    const std::vector<Rgba> accum = render(scene, {0});
    const Rgba black{0, 0, 0, 1};

    struct Point {
        const char* c;
        int gx, gy;
        Rgba expected;
    };
    // 2+2i escapes on the first pass, 1 on the second (0, 1, 2), 0.5 on the
    // fifth (0, 0.5, 0.75, 1.0625, 1.62890625, 3.15...); 0, -1 and i stay.
    const Point points[] = {
        {"2+2i", 14, 2, grey(10)}, {"1", 10, 10, grey(20)}, {"0.5", 8, 10, grey(51)},
        {"0", 6, 10, black},       {"-1", 2, 10, black},    {"i", 6, 6, black},
    };
    for (const Point& p : points) expect_colour(at(accum, scene, p.gx, p.gy), p.expected, std::string("c = ") + p.c);
}

class ComposerDevice : public ProbeDeviceTestWithParam<int> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Precisions, ComposerDevice, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("Double") : std::string("Single");
                         });

TEST_P(ComposerDevice, MandelbrotEscapesAtTheKnownIterations) {
    expect_known_escapes(mandelbrot_scene(GetParam()));
}

TEST_P(ComposerDevice, FormulaVariablesMayBearTheNamesOfTheLayerFunctionsOwn) {
    // re, im, dx, iter, maxiter, t, pixel_size, color_index and _solid are
    // also names of the generated layer function. The formula's iter runs 100
    // ahead of the iteration count that #numiter reads, its maxiter is 0 while
    // #maxiter is 50; if either name were shared the bailout would stop every
    // pixel at once, and a shared _solid would paint every pixel solid.
    Scene scene = mandelbrot_scene(GetParam());
    Layer& layer = scene.layers[0];
    layer.init = "z = 0\nre = 0\nim = 0\ndx = 1\niter = 100\nmaxiter = 0\nt = 1\npixel_size = 0\n"
                 "color_index = 0\n_solid = 1";
    layer.loop = "z = sqr(z) + c\niter = iter + 1\nre = real(z)\nim = imag(z)";
    layer.bailout = "re * re + im * im < 4 && iter < 1000 && #numiter < iter - 95 && #maxiter > maxiter && t == 1 "
                    "&& pixel_size == 0 && color_index == 0";
    layer.solid_color = 0x00FF00;
    layer.inside.final = "#index = 0";  // entry 0, black, instead of the solid colour
    expect_known_escapes(scene);
}

TEST_P(ComposerDevice, OutsideColouringsLoopOnlyOnPassesThatTheBailoutLetsThrough) {
    // The colouring's loop does not run on the pass that escapes: counting its
    // passes gives one fewer than the iterations (2+2i escapes on pass 1, 1 on
    // pass 2, 0.5 on pass 5). Counting them in z_old gives the same: assigned,
    // z_old is the colouring's own, not the formula's (1.6289... for 0.5).
    struct Case {
        const char* init;
        const char* loop;
        const char* final;
        int gx, gy;
        uint8_t expected;  // the byte of the colour index
    };
    const Case cases[] = {
        {"n = 0", "n = n + 1", "#index = n / 100", 14, 2, 0},
        {"n = 0", "n = n + 1", "#index = n / 100", 10, 10, 10},
        {"n = 0", "n = n + 1", "#index = n / 100", 8, 10, 40},
        {"z_old = 0", "z_old = z_old + 1", "#index = real(z_old) / 100", 8, 10, 40},
    };
    for (const Case& c : cases) {
        Scene scene = mandelbrot_scene(GetParam());
        Layer& layer = scene.layers[0];
        layer.outside.init = c.init;
        layer.outside.loop = c.loop;
        layer.outside.final = c.final;
        const std::vector<Rgba> accum = render(scene, {0});
        expect_colour(at(accum, scene, c.gx, c.gy), grey(c.expected),
                      std::string(c.loop) + " at " + std::to_string(c.gx) + ", " + std::to_string(c.gy));
    }
}

TEST_P(ComposerDevice, BuiltInVariablesReadInEverySection) {
    // Before the loop every built-in variable is zero: reading them in init,
    // in a transform and in a colouring's init and loop changes nothing.
    Scene scene = mandelbrot_scene(GetParam());
    Layer& layer = scene.layers[0];
    layer.init = "z = #numiter + #index + #z + z_old";
    Transform shift;
    shift.entry = "shift";
    shift.code = "#pixel = #pixel + #numiter + #index + #z + z_old";
    layer.transforms = {shift};
    layer.outside.init = "float s = #numiter + #index";
    layer.outside.loop = "s = s + #index";
    layer.outside.final = "#index = 0.01 * #numiter + s";
    expect_known_escapes(scene);
}

TEST_P(ComposerDevice, JuliaSeedInCLeavesThePixel) {
    // c = @seed, then z = #pixel: each pixel starts at its own point. With
    // seed 0 the Julia set is the unit disc: 2+2i escapes on the first pass,
    // 1 never (|z| stays 1), 0.5 never.
    Scene scene = mandelbrot_scene(GetParam());
    Layer& layer = scene.layers[0];
    layer.params = {{"seed", "0/0"}};
    layer.init = "c = @seed\nz = #pixel";
    layer.loop = "z = sqr(z) + c";
    layer.bailout = "|z| < 4";
    const std::vector<Rgba> accum = render(scene, {0});
    expect_colour(at(accum, scene, 14, 2), grey(10), "2+2i");
    expect_colour(at(accum, scene, 8, 10), Rgba{0, 0, 0, 1}, "0.5");
    expect_colour(at(accum, scene, 12, 10), grey(10), "1.5");
}


TEST_P(ComposerDevice, ConstantLayersGiveExactBlendSums) {
    const Rgba dst = constant_colour(200, 100, 50);
    const Rgba src = constant_colour(50, 150, 250);
    const char* modes[] = {"normal", "multiply", "screen", "overlay", "darken", "lighten", "subtraction", "addition"};
    for (const char* mode : modes) {
        Scene scene;
        scene.width = 4;
        scene.height = 4;
        scene.precision = GetParam();
        scene.samples_per_pass_log2 = 2;
        scene.layers = {constant_layer(50, 150, 250), constant_layer(200, 100, 50)};
        scene.layers[0].merge_mode = mode;
        scene.layers[0].opacity = 60;
        scene.layers[1].merge_mode = "multiply";  // ignored: the bottom layer is always normal

        const std::vector<Rgba> accum = render(scene, {0});
        const Rgba one = host_blend(mode, dst, src, 0.6f);
        const Rgba four{one.r * 4, one.g * 4, one.b * 4, one.a * 4};
        for (size_t i = 0; i < accum.size(); ++i) {
            expect_colour(accum[i], four, std::string(mode) + " at pixel " + std::to_string(i), 1e-5f);
        }
    }
}

TEST_P(ComposerDevice, TwoPassesOfOneSampleEqualOnePassOfTwo) {
    Scene one = mandelbrot_scene(GetParam());
    one.layers[0].center_re = -0.5;
    one.layers[0].center_im = 0;
    Scene two = one;
    two.samples_per_pass_log2 = 1;
    const std::vector<Rgba> passes = render(one, {0, 1});
    const std::vector<Rgba> single = render(two, {0});
    for (size_t i = 0; i < passes.size(); ++i) {
        expect_colour(passes[i], single[i], "pixel " + std::to_string(i), 1e-6f);
    }
}

TEST_P(ComposerDevice, RenderWritesOnlyInsideTheImageAndTheTile) {
    Scene scene = mandelbrot_scene(GetParam());
    scene.width = 20;
    scene.height = 10;
    const cl::Program program = build_scene(scene);
    const Rgba marker{-1, -1, -1, -1};
    const std::vector<Rgba> untouched(32 * 16, marker);

    // The whole image, the range rounded up to 32 × 16.
    const std::vector<Rgba> whole = run_render(program, scene, untouched, {0}, cl::NullRange, cl::NDRange(32, 16));
    for (size_t i = 0; i < whole.size(); ++i) {
        const bool inside = i < 200;
        EXPECT_EQ(whole[i].a != -1.0f, inside) << "element " << i;
    }

    // One tile at column 16: only its columns 16..19 of the image change.
    const std::vector<Rgba> tile =
        run_render(program, scene, untouched, {0}, cl::NDRange(16, 0), cl::NDRange(16, 16));
    for (size_t i = 0; i < tile.size(); ++i) {
        const bool inside = i < 200 && i % 20 >= 16;
        EXPECT_EQ(tile[i].a != -1.0f, inside) << "element " << i;
    }
}

TEST_P(ComposerDevice, GradientEndsAndNonFiniteColourIndexes) {
    // Red at entry 0 running to blue at entry 399.
    struct Case {
        const char* value;  // a formula expression
        const char* transfer;
        bool repeat;
        Rgba expected;
    };
    const Rgba red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // Without repeat, the end of the gradient and beyond it give the last
    // entry; a NaN or infinite index counts as 0, the first entry. A finite
    // index whose transfer overflows (2 * 1e40) is only a large value.
    const Case cases[] = {
        {"2", "linear", false, blue},     {"@v", "linear", false, blue},  {"0/0", "linear", false, red},
        {"-1/0", "linear", false, red},   {"1/0", "linear", true, red},   {"0/0", "linear", true, red},
        {"1e20", "sqr", false, blue},     {"1e20", "sqr", true, red},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.width = 2;
        scene.height = 2;
        scene.precision = GetParam();
        Layer layer = constant_layer(0, 0, 0);
        layer.gradient_smooth = false;
        layer.gradient = {{0, 255, 0, 0}, {399, 0, 0, 255}};
        layer.outside.final = std::string("#index = ") + c.value;
        layer.outside.params = {{"v", "1"}};
        layer.outside_repeat = c.repeat;
        layer.outside_transfer = c.transfer;
        scene.layers = {layer};
        const std::vector<Rgba> accum = render(scene, {0});
        expect_colour(accum[0], c.expected,
                      std::string(c.value) + " " + c.transfer + (c.repeat ? " repeating" : " clamped"));
    }
}

TEST_P(ComposerDevice, ColouringsOfOneLayerKeepTheirOwnVariables) {
    // Both colourings count in a variable named sum: the outside one by 2 per
    // pass that the bailout lets through. c = 1 escapes on its second pass,
    // after one such pass: shared, the sum would be 3, not 2.
    Scene scene = mandelbrot_scene(GetParam());
    Layer& layer = scene.layers[0];
    layer.inside.init = "sum = 0";
    layer.inside.loop = "sum = sum + 1";
    layer.inside.final = "#index = sum / 100";
    layer.outside.init = "float sum = 0";
    layer.outside.loop = "sum = sum + 2";
    layer.outside.final = "#index = sum / 100";
    const std::vector<Rgba> accum = render(scene, {0});
    expect_colour(at(accum, scene, 10, 10), grey(20), "c = 1");
    // Inside (50 iterations) the inside colouring's count gives 0.5.
    expect_colour(at(accum, scene, 6, 10), grey(170), "c = 0");
}

TEST_P(ComposerDevice, SamplesFarIntoTheSequenceKeepDistinctPositions) {
    // One pixel whose red channel is a steep, continuous function of the
    // sample's real part: entries 0 (black) to 1 (white) of the gradient span
    // the pixel's whole range of points (0..8 with centre 6 and 4 units per
    // pixel).
    Scene scene;
    scene.width = 1;
    scene.height = 1;
    scene.precision = GetParam();
    Layer layer = constant_layer(0, 0, 0);
    layer.center_re = 6;
    layer.gradient_smooth = false;
    layer.gradient = {{0, 0, 0, 0}, {1, 255, 255, 255}, {399, 255, 255, 255}};
    layer.outside.final = "#index = real(#pixel)";
    layer.outside.density = 1.0 / 3200;
    layer.outside_repeat = false;
    scene.layers = {layer};
    const cl::Program program = build_scene(scene);

    std::set<float> reds;
    const int first = 1 << 20;
    for (int n = first; n < first + 64; ++n) {
        const std::vector<Rgba> accum = run_render(program, scene, {Rgba{0, 0, 0, 0}}, {n}, cl::NullRange,
                                                   cl::NDRange(16, 16));
        EXPECT_TRUE(reds.insert(accum[0].r).second) << "sample " << n << " repeats the position of an earlier one";
    }
}

TEST_F(ComposerComments, EntryNamesCannotContinueAGeneratedComment) {
    // Each transform moves every point to 2+2i, which escapes on the first
    // pass. Its entry name stands in a comment above the transform's block:
    // written as it is, a final backslash (or the trigraph ??/) would join the
    // block's first line to the comment.
    for (const char* entry : {"Inv\\", "Inv?\?/", "Two\nLines\\"}) {
        Scene scene = mandelbrot_scene(0);
        Transform move;
        move.entry = entry;
        move.code = "#pixel = (2, 2)";
        scene.layers[0].transforms = {move};
        const std::vector<Rgba> accum = render(scene, {0});
        expect_colour(at(accum, scene, 6, 10), grey(10), entry);
    }
}

TEST_P(ComposerDevice, SceneOfEveryKindOfLayerBuildsAndRuns) {
    Scene scene;
    scene.width = 24;
    scene.height = 20;
    scene.precision = GetParam();
    scene.sampling_level = 2;
    scene.samples_per_pass_log2 = 1;

    const char* modes[] = {"normal",     "multiply",   "screen", "overlay", "darken",
                           "lighten",    "subtraction", "subtract", "addition", "add",
                           "color",      "luminance",  "saturation", "hsladd", "passthrough", "unknown"};
    int k = 0;
    for (const char* mode : modes) {
        Layer layer = mandelbrot_layer();
        layer.merge_mode = mode;
        layer.opacity = 40 + 3 * k;
        layer.angle = 15.0 * k;
        layer.stretch = 1.0 + 0.1 * k;
        layer.magn = 1.0 + k;
        layer.maxiter = 20 + k;
        layer.gradient_smooth = k % 2 == 0;
        layer.gradient = {{10, 20, 200, 30}, {150, 250, 240, 10}, {300, 0, 40, 90}};
        switch (k % 4) {
            case 0:
                layer.inside.init = "float n = 0";
                layer.inside.loop = "n = n + |z|";
                layer.inside.final = "#index = n * 0.01";
                layer.inside_transfer = "sqrt";
                layer.outside.init = "float n = 0";
                layer.outside.loop = "n = n + 1";
                layer.outside.final = "#index = n / @div";
                layer.outside.params = {{"div", "10"}};
                layer.outside_transfer = "log";
                break;
            case 1:
                layer.solid_color = 0x3366CC;
                layer.outside.final = "#index = atan2(z) / (2 * #pi)";
                layer.outside_transfer = "sqr";
                layer.outside_repeat = false;
                break;
            case 2:
                layer.transparent = true;
                break;
            default: {
                UserFunction f;
                f.name = "step";
                f.return_type = "complex";
                f.params = {{"complex", "a"}, {"float", "k"}};
                f.body = "return a * a + k";
                layer.user_functions = {f};
                layer.loop = "z = step(z, @k) + @seed";
                layer.params = {{"k", "1"}, {"seed", "0.1/0.2"}, {"test", "1"}};
                layer.enums = {{"test", {"mod", "real"}}};
                layer.bailout = "@test == 0 && |z| < 4 || @test == 1 && |real(z)| < 4";
                layer.test_index = 1;
                break;
            }
        }
        Transform shift;
        shift.entry = "shift";
        shift.code = "c = c + @offset";
        shift.params = {{"offset", "0.25/0.5"}};
        Transform off;
        off.entry = "off";
        off.enabled = false;
        layer.transforms = {shift, off};
        scene.layers.push_back(layer);
        ++k;
    }

    const std::vector<Rgba> accum = render(scene, {0, 2});
    for (size_t i = 0; i < accum.size(); ++i) {
        ASSERT_TRUE(std::isfinite(accum[i].r) && std::isfinite(accum[i].g) && std::isfinite(accum[i].b) &&
                    std::isfinite(accum[i].a))
            << "pixel " << i;
    }
}

TEST_F(ComposerImaging, MapsLinearValuesToTheNearestSrgbByte) {
    Scene scene = mandelbrot_scene(0);
    const cl::Program program = build_scene(scene);

    // Every sRGB byte decoded to linear comes back as itself; two samples each.
    std::vector<Rgba> accum(256);
    for (int k = 0; k < 256; ++k) {
        const float v = 2.0f * srgb_to_linear(k);
        accum[k] = {v, v, v, 2.0f};
    }
    const std::vector<cl_uchar4> bytes = run_imaging(program, 16, 16, accum, 0.5f, 1.0f, 1.0f);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(bytes[k].s[0], k) << "byte " << k;
        EXPECT_EQ(bytes[k].s[1], k) << "byte " << k;
        EXPECT_EQ(bytes[k].s[2], k) << "byte " << k;
        EXPECT_EQ(bytes[k].s[3], 255) << "byte " << k;
    }

    // Mid-grey, white, saturation, exposure and contrast.
    struct Case {
        float linear, exposure, contrast;
        int expected;
    };
    const Case cases[] = {
        {0.18f, 1, 1, 118}, {1.0f, 1, 1, 255},  {0.0f, 1, 1, 0},    {-0.5f, 1, 1, 0},
        {4.0f, 1, 1, 255},  {0.09f, 2, 1, 118}, {0.18f, 1, 3, 118}, {0.5f, 0.36f, 1, 118},
    };
    std::vector<Rgba> values;
    for (const Case& c : cases) values.push_back({c.linear, c.linear, c.linear, 1.0f});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::vector<cl_uchar4> out = run_imaging(program, 1, 1, {values[i]}, 1.0f, c.exposure, c.contrast);
        EXPECT_EQ(out[0].s[0], c.expected) << "linear " << c.linear << " exposure " << c.exposure << " contrast "
                                           << c.contrast;
    }
}

TEST_F(ComposerImaging, WritesNothingOutsideTheImage) {
    const cl::Program program = build_scene(mandelbrot_scene(0));
    const std::vector<Rgba> accum(200, Rgba{0.5f, 0.5f, 0.5f, 1.0f});
    const std::vector<cl_uchar4> out = run_imaging(program, 20, 10, accum, 1.0f, 1.0f, 1.0f);
    ASSERT_EQ(out.size(), 32u * 16u);
    for (size_t i = 0; i < out.size(); ++i) {
        if (i < 200) {
            EXPECT_EQ(out[i].s[3], 255) << "pixel " << i;
        } else {
            EXPECT_EQ(out[i].s[0], 7) << "element " << i << " beyond the image was written";
        }
    }
}
