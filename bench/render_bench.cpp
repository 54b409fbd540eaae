// lumarin-bench: renders scenes at fixed settings and prints where the time
// goes: program build with an empty and with a filled PoCL kernel cache, the
// tile-size probe, every pass, the read-back, and the sample throughput, once
// with automatic tiles and once with one whole-image dispatch per pass.
//
//   lumarin-bench -device NAME scene.upr...

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/kernel_composer.h"
#include "engine/render_engine.h"
#include "scene/load_scene.h"

namespace {

constexpr int bench_width = 800;
constexpr int bench_height = 600;
constexpr int bench_sampling_level = 4;  // 16 samples per pixel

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

// Time of one reset on a fresh engine, in milliseconds.
double time_fresh_reset(const Scene& scene, const std::string& device) {
    RenderEngine engine;
    engine.state->requested_device = device;
    const Clock::time_point start = Clock::now();
    QuietEngine quiet;
    engine.reset(scene);
    return ms_since(start);
}

// Time of composing the program source of `scene`, in milliseconds; every
// reset composes the source before it compares it with the built one.
double time_compose(const Scene& scene) {
    const Clock::time_point start = Clock::now();
    compose_kernel_source(scene);
    return ms_since(start);
}

// Probes (when the tile size is automatic), renders every pass and reads the
// picture back on `engine`, printing each step's time. `compose_ms` is the
// part of a reset that composes the source.
void bench_mode(RenderEngine& engine, const Scene& scene, const std::string& label, double compose_ms) {
    Clock::time_point start = Clock::now();
    {
        QuietEngine quiet;
        engine.reset(scene);
    }
    const double reset_ms = ms_since(start);
    const int samples_per_pass = 1 << engine.scene.samples_per_pass_log2;
    const int samples = 1 << scene.sampling_level;
    std::cout << "  " << std::left << std::setw(12) << label << std::right;
    if (scene.tile_size_auto) {
        std::cout << "probe " << reset_ms - compose_ms << " ms -> " << (1 << engine.scene.tile_size_log2)
                  << "px tiles, ";
    } else {
        std::cout << "reset " << reset_ms << " ms, ";
    }
    std::cout << samples_per_pass << " samples/pass\n";

    std::cout << "              passes (ms):";
    double passes_ms = 0.0;
    for (int pass = 0; pass < samples / samples_per_pass; ++pass) {
        start = Clock::now();
        engine.render_pass(pass * samples_per_pass);
        const double pass_ms = ms_since(start);
        passes_ms += pass_ms;
        std::cout << " " << pass_ms;
    }
    std::cout << "\n";

    start = Clock::now();
    const RgbaPixels pixels = engine.read_image(ImagingParams{1.0f, 1.0f}, samples);
    const double read_ms = ms_since(start);
    const double render_ms = passes_ms + read_ms;
    const double msamples = double(scene.width) * scene.height * samples / 1e6;
    std::cout << "              passes " << passes_ms << " ms + read-back " << read_ms << " ms = " << render_ms
              << " ms, " << msamples / (render_ms / 1000.0) << " Msamples/s\n";
    if (pixels.size() != size_t(scene.width) * scene.height * 4) {
        throw std::runtime_error("read-back returned " + std::to_string(pixels.size()) + " bytes");
    }
}

void bench_scene(const std::string& path, const std::string& device) {
    Scene scene = load_scene(path);
    if (scene.layers.empty()) {
        throw std::runtime_error("no layers parsed from " + path);
    }
    scene.width = bench_width;
    scene.height = bench_height;
    scene.precision = 0;
    scene.sampling_level = bench_sampling_level;
    std::cout << path << ": " << scene.width << "x" << scene.height << ", " << scene.layers.size()
              << " layer(s), " << (1 << scene.sampling_level) << " samples per pixel\n";

    // Builds with a fixed tile size, so that no probe is timed with them.
    Scene fixed = scene;
    fixed.tile_size_auto = false;
    const double cold_ms = time_fresh_reset(fixed, device);
    const double warm_ms = time_fresh_reset(fixed, device);

    RenderEngine engine;
    engine.state->requested_device = device;
    {
        QuietEngine quiet;
        engine.reset(fixed);
    }
    const double compose_ms = time_compose(engine.scene);
    std::cout << "  build       cold " << cold_ms << " ms (empty kernel cache), warm " << warm_ms
              << " ms (cached); composing the source " << compose_ms << " ms of each\n";
    Scene tiles = scene;
    tiles.tile_size_auto = true;
    bench_mode(engine, tiles, "tiles auto", compose_ms);
    Scene unlimited = fixed;
    unlimited.unlimited = true;
    bench_mode(engine, unlimited, "unlimited", compose_ms);
}

}  // namespace

int main(int argc, char** argv) {
    std::string device;
    std::vector<std::string> scenes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-device" && i + 1 < argc) {
            device = argv[++i];
        } else {
            scenes.push_back(arg);
        }
    }
    if (scenes.empty()) {
        std::cerr << "Usage: " << argv[0] << " [-device NAME] <scene.upr>...\n";
        return 1;
    }

    // A kernel cache of this run alone, so that the first build of each scene
    // is a cold one. PoCL reads the variable when the first OpenCL call is made.
    std::string cache = (std::filesystem::temp_directory_path() / "lumarin-bench-XXXXXX").string();
    if (mkdtemp(cache.data()) == nullptr) {
        std::cerr << "Error: cannot create a temporary kernel cache folder\n";
        return 1;
    }
    setenv("POCL_CACHE_DIR", cache.c_str(), 1);

    std::cout << std::fixed << std::setprecision(1);
    int status = 0;
    for (const std::string& scene : scenes) {
        try {
            bench_scene(scene, device);
        } catch (const std::exception& error) {
            std::cerr << "Error: " << scene << ": " << error.what() << "\n";
            status = 1;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
    return status;
}
