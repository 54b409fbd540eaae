#include "bench/engine_split.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "cli/png_file.h"
#include "compiler/kernel_composer.h"
#include "engine/render_engine.h"
#include "engine/tile_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Discards what the engine prints ("Using device: ", "Config: ") while alive.
class QuietEngine {
public:
    QuietEngine() : saved_(std::cout.rdbuf(sink_.rdbuf())) {}
    ~QuietEngine() { std::cout.rdbuf(saved_); }

private:
    std::ostringstream sink_;
    std::streambuf* saved_;
};

void quiet_reset(RenderEngine& engine, const Scene& scene) {
    QuietEngine quiet;
    engine.reset(scene);
}

struct FirstRender {
    double reset_ms = 0.0;
    double first_pass_ms = 0.0;
    double first_read_ms = 0.0;
};

// A reset on a fresh engine, its first pass and its first read-back. PoCL
// builds the program at the reset but compiles each kernel for a dispatch
// shape only at its first enqueue, so a cold cache shows in all three.
FirstRender time_first_render(const Scene& scene, const std::string& device) {
    RenderEngine engine;
    engine.state->requested_device = device;
    FirstRender times;
    Clock::time_point start = Clock::now();
    quiet_reset(engine, scene);
    times.reset_ms = ms_since(start);
    start = Clock::now();
    engine.render_pass(0);
    times.first_pass_ms = ms_since(start);
    start = Clock::now();
    engine.read_image(ImagingParams{1.0f, 1.0f}, 1);
    times.first_read_ms = ms_since(start);
    return times;
}

// Time of composing the program source, which every reset does before it
// compares the source with the built one.
double time_compose(const Scene& scene) {
    const Clock::time_point start = Clock::now();
    compose_kernel_source(scene);
    return ms_since(start);
}

}  // namespace

void print_engine_split(const Scene& scene, const std::string& device, double iterations_per_sample,
                        const std::string& png_path) {
    // The builds run with a fixed tile size, so that no probe is timed with them.
    Scene fixed = scene;
    fixed.tile_size_auto = false;
    const FirstRender cold = time_first_render(fixed, device);
    const FirstRender warm = time_first_render(fixed, device);

    RenderEngine engine;
    engine.state->requested_device = device;
    quiet_reset(engine, fixed);
    const double compose_ms = time_compose(engine.scene);

    // The engine's own probe on the built program, timed alone. Its dispatches
    // add samples, which the next reset clears; that reset probes again, to
    // choose the render's tile size.
    Clock::time_point start = Clock::now();
    probe_tile_size(engine.state->device, engine.state->queue, engine.state->render_kernel, false);
    const double probe_ms = ms_since(start);
    Scene tiles = scene;
    tiles.tile_size_auto = true;
    quiet_reset(engine, tiles);

    const int samples = 1 << scene.sampling_level;
    const int samples_per_pass = 1 << engine.scene.samples_per_pass_log2;
    const int passes = samples / samples_per_pass;
    double passes_ms = 0.0;
    double slowest_ms = 0.0;
    double fastest_ms = 0.0;
    for (int pass = 0; pass < passes; ++pass) {
        start = Clock::now();
        engine.render_pass(pass * samples_per_pass);
        const double pass_ms = ms_since(start);
        passes_ms += pass_ms;
        slowest_ms = std::max(slowest_ms, pass_ms);
        fastest_ms = pass == 0 ? pass_ms : std::min(fastest_ms, pass_ms);
    }

    start = Clock::now();
    const RgbaPixels pixels = engine.read_image(ImagingParams{1.0f, 1.0f}, samples);
    const double read_ms = ms_since(start);

    start = Clock::now();
    if (!write_png_file(png_path, pixels, scene.width, scene.height)) {
        throw std::runtime_error("cannot write " + png_path);
    }
    const double png_ms = ms_since(start);

    const double total_samples = double(scene.width) * scene.height * samples;
    const double render_ms = warm.reset_ms + probe_ms + passes_ms + read_ms + png_ms;
    std::printf("    build, empty cache %8.1f ms  reset on a fresh engine: device set-up, composing the source (%.1f ms),\n"
                "                                 OpenCL build, buffers; then first pass %.1f ms, first read-back %.1f ms\n",
                cold.reset_ms, compose_ms, cold.first_pass_ms, cold.first_read_ms);
    std::printf("    build, cached      %8.1f ms  the same with the program in the kernel cache;\n"
                "                                 then first pass %.1f ms, first read-back %.1f ms\n",
                warm.reset_ms, warm.first_pass_ms, warm.first_read_ms);
    std::printf("    tile probe         %8.1f ms  two timed 128x128 dispatches -> %d px tiles, %d sample(s) per pass\n",
                probe_ms, 1 << engine.scene.tile_size_log2, samples_per_pass);
    std::printf("    passes             %8.1f ms  %d passes of the whole image (%.1f to %.1f ms each)\n", passes_ms,
                passes, fastest_ms, slowest_ms);
    std::printf("    read-back          %8.1f ms  imaging kernel and copy of the RGBA8 picture to the host\n", read_ms);
    std::printf("    PNG                %8.1f ms  encoding and writing the file (the command-line renderer's writer)\n",
                png_ms);
    std::printf("    render             %8.1f ms  cached build + probe + passes + read-back + PNG\n", render_ms);
    std::printf("    throughput of the passes: %.2f Msamples/s, %.0f Miterations/s\n",
                total_samples / passes_ms / 1e3, total_samples * iterations_per_sample / passes_ms / 1e3);
}
