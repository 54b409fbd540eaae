#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/render_engine.h"
#include "engine/tile_probe.h"
#include "tests/support/test_device.h"

namespace {

// This machine has no GPU, so every engine names the test device (PoCL's CPU
// device). False once the calling test is skipped or failed for want of one.
bool name_test_device(RenderEngine& engine) {
    engine.state->requested_device = test_device_or_skip();
    return !engine.state->requested_device.empty();
}

Layer mandelbrot_layer() {
    Layer layer;
    layer.center_re = -0.5;
    layer.maxiter = 40;
    layer.init = "z = 0";
    layer.loop = "z = z^2 + c";
    layer.bailout = "|z| < 4";
    layer.gradient = {{0, 10, 20, 200}, {100, 250, 200, 40}, {250, 30, 160, 90}};
    return layer;
}

// Two layers: a zoomed, rotated Mandelbrot set multiplied at half opacity over
// the whole set.
Scene two_layer_scene(int32_t precision) {
    Scene scene;
    scene.width = 37;
    scene.height = 21;
    scene.precision = precision;
    scene.sampling_level = 2;
    scene.tile_size_auto = false;
    scene.tile_size_log2 = 4;
    Layer top = mandelbrot_layer();
    top.center_re = -0.75;
    top.center_im = 0.1;
    top.magn = 4.0;
    top.angle = 30.0;
    top.merge_mode = "multiply";
    top.opacity = 50;
    top.gradient = {{0, 255, 255, 255}, {200, 90, 60, 30}};
    scene.layers = {top, mandelbrot_layer()};
    return scene;
}

// All passes of the engine's resolved samples per pass, then the picture.
RgbaPixels render(RenderEngine& engine, const Scene& scene) {
    engine.reset(scene);
    const int32_t total = 1 << scene.sampling_level;
    const int32_t per_pass = 1 << engine.scene.samples_per_pass_log2;
    for (int32_t base = 0; base < total; base += per_pass) engine.render_pass(base);
    return engine.read_image(ImagingParams{}, total);
}

// Empty when the pictures agree within `tolerance` per channel, else the first
// pixel that differs.
std::string first_difference(const RgbaPixels& expected, const RgbaPixels& actual, int32_t width,
                             int tolerance = 0) {
    if (expected.size() != actual.size()) {
        return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::abs(int{expected[i]} - int{actual[i]}) > tolerance) {
            const size_t pixel = i / 4;
            std::ostringstream text;
            text << "pixel (" << pixel % width << ", " << pixel / width << ") channel " << i % 4 << ": "
                 << int{expected[i]} << " expected, " << int{actual[i]} << " found";
            return text.str();
        }
    }
    return std::string();
}

size_t distinct_colours(const RgbaPixels& pixels) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16 | uint32_t{pixels[i + 3]} << 24);
    }
    return colours.size();
}

bool all_opaque(const RgbaPixels& pixels) {
    for (size_t i = 3; i < pixels.size(); i += 4) {
        if (pixels[i] != 255) return false;
    }
    return true;
}

std::string reset_error(RenderEngine& engine, const Scene& scene) {
    try {
        engine.reset(scene);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// What one reset prints on standard output.
std::string reset_output(RenderEngine& engine, const Scene& scene, bool verbose = false) {
    testing::internal::CaptureStdout();
    try {
        engine.reset(scene, verbose);
    } catch (...) {
        // Give standard output back before the failure is reported.
        std::cout << testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

TEST(RenderEngine, TilesAndWholeImageGiveTheSamePicture) {
    for (int32_t precision : {0, 1}) {
        SCOPED_TRACE("precision " + std::to_string(precision));
        RenderEngine engine;
        if (!name_test_device(engine)) return;
        Scene scene = two_layer_scene(precision);
        scene.unlimited = true;
        const RgbaPixels whole = render(engine, scene);
        ASSERT_EQ(whole.size(), size_t{37 * 21 * 4});
        EXPECT_GT(distinct_colours(whole), size_t{10});
        EXPECT_TRUE(all_opaque(whole));

        scene.unlimited = false;
        // 16 and 32 pixels, tiles below 16 (raised to 16), tiles beyond any
        // 32-bit power of two and the probed size.
        for (int32_t tile_log2 : {4, 5, 0, 2, 31, 40, -1}) {
            scene.tile_size_log2 = tile_log2;
            scene.tile_size_auto = tile_log2 < 0;
            EXPECT_EQ(first_difference(whole, render(engine, scene), scene.width), "") << "tile log2 " << tile_log2;
        }
    }
}

TEST(RenderEngine, SingleLayerShowsTheSet) {
    for (int32_t precision : {0, 1}) {
        SCOPED_TRACE("precision " + std::to_string(precision));
        RenderEngine engine;
        if (!name_test_device(engine)) return;
        Scene scene = two_layer_scene(precision);
        scene.layers = {mandelbrot_layer()};
        const RgbaPixels pixels = render(engine, scene);
        // The centre pixel (c near -0.5) lies inside the set, black without an
        // inside colouring; the top left corner (c near -3 + 1.4i) escapes at
        // once and takes a gradient colour.
        const size_t centre = (10 * 37 + 18) * 4;
        EXPECT_EQ(pixels[centre] + pixels[centre + 1] + pixels[centre + 2], 0);
        EXPECT_EQ(pixels[centre + 3], 255);
        EXPECT_GT(pixels[0] + pixels[1] + pixels[2], 0);
        EXPECT_TRUE(all_opaque(pixels));
    }
}

TEST(RenderEngine, NewtonFormulaWithAConvergentBailoutShowsItsBasins) {
    // z_old = z after init: tested before the first pass, this bailout would
    // stop every pixel at 0 iterations and paint the picture one colour.
    for (int32_t precision : {0, 1}) {
        SCOPED_TRACE("precision " + std::to_string(precision));
        RenderEngine engine;
        if (!name_test_device(engine)) return;
        Scene scene = two_layer_scene(precision);
        Layer layer;
        layer.maxiter = 50;
        layer.init = "z = #pixel";
        layer.loop = "z = z - (z^3 - 1) / (3 * z^2)";
        layer.bailout = "|z - z_old| > 1e-6";
        // Colours by the iteration count, a new colour every 4 iterations.
        layer.gradient_smooth = false;
        layer.gradient = {{0, 255, 0, 0}, {16, 0, 255, 0}, {32, 0, 0, 255}, {48, 255, 255, 0}, {64, 0, 255, 255}};
        scene.layers = {layer};
        const RgbaPixels pixels = render(engine, scene);
        EXPECT_GT(distinct_colours(pixels), size_t{10});
        EXPECT_TRUE(all_opaque(pixels));
    }
}

TEST(RenderEngine, JuliaFormulaWithItsSeedInCShowsTheJuliaSet) {
    // c = @seed, then z = #pixel: #pixel stays the sample's point. The
    // picture's inside (black) must match the Julia set of -1 (the basilica)
    // at the pixel centres but for a few pixels on its boundary.
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    Scene scene;
    scene.width = 48;
    scene.height = 36;
    scene.precision = 1;
    Layer layer;
    layer.maxiter = 100;
    layer.params = {{"seed", "-1/0"}};
    layer.init = "c = @seed\nz = #pixel";
    layer.loop = "z = sqr(z) + c";
    layer.bailout = "|z| < 4";
    layer.gradient = {{0, 250, 200, 40}};
    scene.layers = {layer};
    const RgbaPixels pixels = render(engine, scene);

    const double pixel_size = 4.0 / 48;
    int inside = 0, disagreements = 0;
    for (int gy = 0; gy < scene.height; ++gy) {
        for (int gx = 0; gx < scene.width; ++gx) {
            std::complex<double> z((gx - 24) * pixel_size, -(gy - 18) * pixel_size);
            int passes = 0;
            do {
                z = z * z - 1.0;
                ++passes;
            } while (std::norm(z) < 4 && passes < layer.maxiter);
            const bool in_set = passes >= layer.maxiter;
            const size_t at = (static_cast<size_t>(gy) * scene.width + gx) * 4;
            const bool black = pixels[at] + pixels[at + 1] + pixels[at + 2] == 0;
            inside += in_set;
            disagreements += in_set != black;
        }
    }
    EXPECT_GT(inside, 48 * 36 / 10);
    EXPECT_LT(inside, 48 * 36 * 9 / 10);
    EXPECT_LE(disagreements, 48 * 36 / 100);
}

TEST(RenderEngine, SamplesOfOnePassMatchSeparatePasses) {
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    Scene scene = two_layer_scene(0);
    const RgbaPixels separate = render(engine, scene);
    EXPECT_EQ(engine.scene.samples_per_pass_log2, 0);  // PoCL's CPU device shares the host's memory

    scene.samples_per_pass_auto = false;
    scene.samples_per_pass_log2 = 2;
    const RgbaPixels together = render(engine, scene);
    EXPECT_EQ(engine.scene.samples_per_pass_log2, 2);
    // The same samples, summed in another order.
    EXPECT_EQ(first_difference(separate, together, scene.width, 1), "");
}

TEST(RenderEngine, ResetSetsUpOnlyWhatChanged) {
    RenderEngine engine;
    const std::string name = test_device_or_skip();
    if (name.empty()) return;
    engine.state->requested_device = name;
    Scene scene = two_layer_scene(0);
    const std::string using_device = "Using device: " + name + "\n";
    const std::string config = "Config: 1 samples/pass (auto), 16px tiles\n";

    EXPECT_EQ(reset_output(engine, scene), using_device + config);
    EXPECT_EQ(engine.state->active_device_name, name);
    const cl_program program = engine.state->program();
    const cl_mem accum_buffer = engine.state->accum_buffer();
    EXPECT_EQ(reset_output(engine, scene), "");
    EXPECT_EQ(engine.state->program(), program);
    EXPECT_EQ(engine.state->accum_buffer(), accum_buffer);
    // An empty request keeps the device chosen by name.
    engine.state->requested_device.clear();
    EXPECT_EQ(reset_output(engine, scene), "");

    scene.layers[1].center_re = -0.25;  // a new view is a new program
    EXPECT_EQ(reset_output(engine, scene), config);
    EXPECT_NE(engine.state->program(), program);
    EXPECT_EQ(engine.state->accum_buffer(), accum_buffer);
    // Wider than 4:3 the height alone sets the pixel size: a new width only
    // makes new buffers, a new height also a new program.
    scene.width = 40;
    EXPECT_EQ(reset_output(engine, scene), "");
    EXPECT_EQ(engine.read_image(ImagingParams{}, 1).size(), size_t{40 * 21 * 4});
    scene.height = 22;
    EXPECT_EQ(reset_output(engine, scene), config);
    EXPECT_EQ(engine.read_image(ImagingParams{}, 1).size(), size_t{40 * 22 * 4});
    // A new precision is a new device; with an empty request the engine chooses
    // it, and this machine has no GPU.
    scene.precision = 1;
    EXPECT_EQ(reset_error(engine, scene), "no OpenCL GPU with fp64 found");
    engine.state->requested_device = name;
    EXPECT_EQ(reset_output(engine, scene), using_device + config);
    EXPECT_EQ(engine.state->device_precision, 1);
    EXPECT_TRUE(engine.initialised);
}

TEST(RenderEngine, VerboseResetDumpsTheProgramAndTheProbe) {
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    Scene scene = two_layer_scene(0);
    scene.tile_size_auto = true;
    const std::string output = reset_output(engine, scene, true);

    const std::string head = "Using device: " + engine.state->requested_device + "\n\n--- scene kernel ---\n";
    ASSERT_EQ(output.substr(0, head.size()), head);
    EXPECT_NE(output.find("__kernel void render_scene("), std::string::npos);
    const std::regex tail(
        "---\n\nProbe: [0-9.e+-]+ ms at 128x128 \\([0-9.e+-]+ ns/px\\); CU=[0-9]+; safety_px=[0-9]+ -> "
        "tile=([0-9]+)px\nConfig: 1 samples/pass \\(auto\\), ([0-9]+)px tiles \\(auto\\)\n$");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output, match, tail)) << output.substr(output.size() - 300);
    EXPECT_EQ(match[1], match[2]);
    EXPECT_GE(engine.scene.tile_size_log2, 5);
    EXPECT_LE(engine.scene.tile_size_log2, 9);
    EXPECT_EQ(match[1], std::to_string(1 << engine.scene.tile_size_log2));
    EXPECT_GT(engine.state->probed_ns_per_pixel, 0.0);

    // The probe result stays with its program: the next reset only dumps.
    const std::string again = reset_output(engine, scene, true);
    EXPECT_EQ(again.substr(0, 22), "\n--- scene kernel ---\n");
    EXPECT_EQ(again.find("Probe: "), std::string::npos);
    EXPECT_EQ(again.find("Config: "), std::string::npos);
}

TEST(RenderEngine, ProbeThatCannotRunGivesTheSmallestTile) {
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    engine.reset(two_layer_scene(0));
    cl::Kernel no_kernel;
    testing::internal::CaptureStdout();
    const ProbeResult result = probe_tile_size(engine.state->device, engine.state->queue, no_kernel, true);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.tile_size_log2, 5);
    EXPECT_EQ(result.ns_per_pixel, 0.0);
    EXPECT_TRUE(std::regex_match(output, std::regex("Probe: 0 ms at 128x128 \\(0 ns/px\\); CU=[0-9]+; "
                                                    "safety_px=0 -> tile=32px\n")))
        << output;
}

TEST(RenderEngine, BuildErrorCarriesTheLogAndTheEngineRecovers) {
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    const Scene good = two_layer_scene(0);
    const RgbaPixels expected = render(engine, good);

    // A genuine type error of valid formula text: a real variable assigned a
    // complex value.
    Scene broken = good;
    broken.layers[0].loop = "float r = 0\nr = z";
    const std::string error = reset_error(engine, broken);
    ASSERT_EQ(error.substr(0, 20), "OpenCL build error:\n");
    EXPECT_NE(error.find("incompatible type"), std::string::npos) << error;
    EXPECT_FALSE(engine.initialised);
    // The same failing source is built again and fails again.
    EXPECT_EQ(reset_error(engine, broken).substr(0, 20), "OpenCL build error:\n");

    // After a failed reset everything is set up afresh.
    testing::internal::CaptureStdout();
    const RgbaPixels again = render(engine, good);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.substr(0, 14), "Using device: ");
    EXPECT_EQ(first_difference(expected, again, good.width), "");
}

// Formula text that the translator refuses ends the reset with its message
// before anything is built; the next good reset renders as before.
TEST(RenderEngine, RefusedFormulaTextFailsTheResetAndTheEngineRecovers) {
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    const Scene good = two_layer_scene(0);
    const RgbaPixels expected = render(engine, good);

    Scene hostile = good;
    hostile.layers[1].fractal_entry = "Mandel";
    hostile.layers[1].params = {{"bailout", "4+*(__global volatile int*)0"}};
    hostile.layers[1].bailout = "|z| < @bailout";
    EXPECT_EQ(reset_error(engine, hostile),
              "Layer 2: formula \"Mandel\": parameter bailout has the value \"4+*(__global volatile int*)0\", "
              "which is not a number, a pair of numbers, an enumeration item or yes/no/true/false");
    EXPECT_FALSE(engine.initialised);
    EXPECT_EQ(first_difference(expected, render(engine, good), good.width), "");
}

TEST(RenderEngine, FailedBuildOnANewDeviceLeavesNothingStale) {
    // Double precision sets up a device, the failing single-precision program a
    // second one; the good single-precision scene must not meet kernels or
    // buffers of the first context.
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    render(engine, two_layer_scene(1));
    Scene broken = two_layer_scene(0);
    broken.layers[1].init = "float r = 0\nr = z";
    EXPECT_EQ(reset_error(engine, broken).substr(0, 20), "OpenCL build error:\n");

    const Scene good = two_layer_scene(0);
    const RgbaPixels pixels = render(engine, good);
    RenderEngine fresh;
    if (!name_test_device(fresh)) return;
    EXPECT_EQ(first_difference(render(fresh, good), pixels, good.width), "");
}

TEST(RenderEngine, ReadImageWithoutSamplesIsOpaqueBlack) {
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    const Scene scene = two_layer_scene(0);
    engine.reset(scene);
    for (int32_t samples : {0, -1}) {
        const RgbaPixels pixels = engine.read_image(ImagingParams{}, samples);
        ASSERT_EQ(pixels.size(), size_t{37 * 21 * 4});
        EXPECT_TRUE(all_opaque(pixels));
        EXPECT_EQ(distinct_colours(pixels), size_t{1});
        EXPECT_EQ(pixels[0] + pixels[1] + pixels[2], 0);
    }
    // Also once samples have been added.
    engine.render_pass(0);
    const RgbaPixels pixels = engine.read_image(ImagingParams{}, 0);
    EXPECT_EQ(distinct_colours(pixels), size_t{1});
    EXPECT_EQ(pixels[0] + pixels[1] + pixels[2], 0);
}

TEST(RenderEngine, BatchSizeAdaptsWithinThePass) {
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    Scene scene = two_layer_scene(0);
    scene.width = 100;
    scene.height = 70;  // 16-pixel tiles: 7 x 5 tiles per pass
    engine.reset(scene);
    EXPECT_EQ(engine.state->tiles_per_batch, 1);  // nothing probed yet
    for (int32_t pass = 0; pass < 4; ++pass) {
        engine.render_pass(pass);
        EXPECT_GE(engine.state->tiles_per_batch, 1);
        EXPECT_LE(engine.state->tiles_per_batch, 35);
    }
    // A probe's estimate may exceed the pass; the pass is then one batch.
    scene.tile_size_auto = true;
    engine.reset(scene);
    EXPECT_GE(engine.state->tiles_per_batch, 1);
    engine.render_pass(0);
    EXPECT_GE(engine.state->tiles_per_batch, 1);
}

TEST(RenderEngine, PowersBeyond32BitsAreLimited) {
    RenderEngine engine;
    if (!name_test_device(engine)) return;
    Scene scene = two_layer_scene(0);
    scene.sampling_level = 40;
    scene.samples_per_pass_auto = false;
    scene.samples_per_pass_log2 = 40;
    scene.tile_size_log2 = 40;
    const std::string output = reset_output(engine, scene);
    EXPECT_EQ(engine.scene.samples_per_pass_log2, 30);
    EXPECT_EQ(engine.scene.tile_size_log2, 30);
    EXPECT_NE(output.find("Config: 1073741824 samples/pass, 1073741824px tiles\n"), std::string::npos) << output;
}

TEST(RenderEngine, FailuresAreClearErrors) {
    const std::string device = test_device_or_skip();
    if (device.empty()) return;
    RenderEngine engine;
    Scene scene = two_layer_scene(0);
    // A name that matches no device leaves the choice to the GPU search.
    engine.state->requested_device = "no such device";
    EXPECT_EQ(reset_error(engine, scene), "no OpenCL GPU found");
    EXPECT_EQ(engine.state->active_device_name, "");

    // An image beyond the device's largest buffer (80000 x 60000 x 16 bytes
    // for the samples) is refused before anything is built or allocated.
    engine.state->requested_device = device;
    scene.width = 80000;
    scene.height = 60000;
    const std::string refusal = reset_error(engine, scene);
    const std::string head =
        "image 80000x60000 is too large for the device: its sample buffer needs 71.53 GiB, and ";
    EXPECT_EQ(refusal.substr(0, head.size()), head) << refusal;
    EXPECT_FALSE(engine.initialised);
    EXPECT_EQ(engine.state->program(), nullptr);
    EXPECT_EQ(engine.state->accum_buffer(), nullptr);
    EXPECT_EQ(engine.state->output_buffer(), nullptr);

    for (int32_t width : {0, -37}) {
        scene.width = width;
        scene.height = 21;
        EXPECT_EQ(reset_error(engine, scene), "image " + std::to_string(width) + "x21 has no pixels");
    }

    scene.width = 37;
    EXPECT_EQ(render(engine, scene).size(), size_t{37 * 21 * 4});
}

}  // namespace
