// lumarin-bench: the render benchmark. Its views are one Mandelbrot view under
// several outside colourings, each given as a Lumarin scene and a FractalNow
// configuration of the same points. It counts the view's iterations once on
// the host; for each colouring it shows where the time of an in-process render
// on the RenderEngine goes in single and in double precision, then times whole
// runs of lumarin-cli and FractalNow in both precisions in interleaved rounds
// and prints their ratios. Figures are printed, nothing is asserted.
//
//   lumarin-bench -device NAME -cli PATH -view SCENE.upr CONFIG.fractalnow [-view ...]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_split.h"
#include "bench/fractalnow_config.h"
#include "bench/interleaved_rounds.h"
#include "bench/mandelbrot_view.h"
#include "engine/device_choice.h"
#include "scene/load_scene.h"

namespace {

constexpr int sampling_level = 4;    // 16 samples per pixel: 4 x 4 oversampling in FractalNow
constexpr int samples_per_side = 4;  // of the host's iteration count
constexpr int rounds = 5;

struct ViewFiles {
    std::string scene;
    std::string fractalnow_config;
};

struct Options {
    std::string device;
    std::string cli;
    std::vector<ViewFiles> views;
};

// One colouring of the view: its scene and its whole-process timings, in the
// order Lumarin single, FractalNow single, Lumarin double, FractalNow double.
struct ColouredView {
    ViewFiles files;
    Scene scene;
    std::vector<Contender> contenders;
};

const char* precision_name(int precision) { return precision == 1 ? "double" : "single"; }

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-device" && i + 1 < argc) {
            options.device = argv[++i];
        } else if (arg == "-cli" && i + 1 < argc) {
            options.cli = argv[++i];
        } else if (arg == "-view" && i + 2 < argc) {
            options.views.push_back({argv[i + 1], argv[i + 2]});
            i += 2;
        } else {
            throw std::runtime_error("unknown or incomplete option " + arg);
        }
    }
    if (options.device.empty() || options.cli.empty() || options.views.empty()) {
        throw std::runtime_error("usage: lumarin-bench -device NAME -cli PATH -view SCENE.upr CONFIG.fractalnow...");
    }
    return options;
}

std::string coloring_description(const Layer& layer) {
    if (layer.outside.loop.empty()) {
        return "outside colouring " + layer.outside_entry + ": once per sample (final section only)";
    }
    return "outside colouring " + layer.outside_entry + ": a term at every iteration (loop section)";
}

// Loads every scene with the benchmark's sampling, checks that all show the
// same points as their FractalNow configurations and as each other, and
// returns that view.
MandelbrotView load_views(const Options& options, std::vector<ColouredView>& views) {
    MandelbrotView first;
    for (const ViewFiles& files : options.views) {
        ColouredView view{files, load_scene(files.scene), {}};
        view.scene.sampling_level = sampling_level;
        const MandelbrotView points = mandelbrot_view(view.scene, files.scene);
        check_fractalnow_view(files.fractalnow_config, points);
        if (views.empty()) {
            first = points;
        } else if (!same_points(points, first)) {
            throw std::runtime_error(files.scene + ": shows other points than " + views[0].files.scene);
        }
        views.push_back(view);
    }
    return first;
}

// lumarin-cli in one precision, then FractalNow in the same one, for both.
std::vector<Contender> contenders_for(const Options& options, const ColouredView& view, const std::string& out) {
    const std::string threads = std::to_string(std::thread::hardware_concurrency());
    std::vector<Contender> contenders;
    for (int precision = 0; precision <= 1; ++precision) {
        Contender lumarin{std::string("Lumarin ") + precision_name(precision),
                          {options.cli, "-device", options.device, "-sl", std::to_string(sampling_level)},
                          {}};
        if (precision == 1) {
            lumarin.command.push_back("-double");
        }
        lumarin.command.push_back(view.files.scene);
        lumarin.command.push_back(out + "/lumarin.png");
        Contender fractalnow{std::string("FractalNow ") + precision_name(precision),
                             {"fractalnow", "-q", "-j", threads, "-l", precision_name(precision), "-a",
                              "oversampling", "-s", std::to_string(1 << (sampling_level / 2)), "-i", "1", "-c",
                              view.files.fractalnow_config, "-x", std::to_string(view.scene.width), "-y",
                              std::to_string(view.scene.height), "-o", out + "/fractalnow.ppm"},
                             {}};
        contenders.push_back(lumarin);
        contenders.push_back(fractalnow);
    }
    return contenders;
}

void print_ratio(const Contender& a, const Contender& b, const char* kind) {
    const Spread ratio = speed_ratio(a, b);
    std::printf("    %-17s / %-17s %5.2fx [%.2f - %.2f]  %s\n", a.label.c_str(), b.label.c_str(), ratio.median,
                ratio.min, ratio.max, kind);
}

void print_comparison(const std::vector<Contender>& contenders, double total_samples, double iterations_per_sample) {
    std::printf("  Whole processes, median of %d interleaved rounds [min - max]:\n", rounds);
    for (const Contender& contender : contenders) {
        const Spread time = spread_of(contender.seconds);
        std::printf("    %-17s %7.3f s [%.3f - %.3f]  %6.2f Msamples/s  %5.0f Miterations/s\n",
                    contender.label.c_str(), time.median, time.min, time.max, total_samples / time.median / 1e6,
                    total_samples * iterations_per_sample / time.median / 1e6);
    }
    std::printf("    Lumarin: process start, parsing, device set-up, build from the kernel cache (filled by the\n"
                "    runs above), probe, passes, read-back, PNG file. FractalNow: process start, every pixel\n"
                "    computed (-i 1), PPM file.\n");
    std::printf("  Speed ratio, Lumarin over FractalNow (FractalNow's time / Lumarin's, round by round):\n");
    print_ratio(contenders[0], contenders[1], "like for like");
    print_ratio(contenders[2], contenders[3], "like for like");
    print_ratio(contenders[0], contenders[3], "cross precision");
    print_ratio(contenders[2], contenders[1], "cross precision");
}

void bench_colouring(const Options& options, ColouredView& view, double iterations, const std::string& out) {
    const double total_samples = double(view.scene.width) * view.scene.height * (1 << sampling_level);
    std::printf("== %s (and %s): %s ==\n", view.files.scene.c_str(), view.files.fractalnow_config.c_str(),
                coloring_description(view.scene.layers[0]).c_str());
    for (int precision = 0; precision <= 1; ++precision) {
        std::printf("  Lumarin, %s precision, in process on the RenderEngine:\n", precision_name(precision));
        Scene scene = view.scene;
        scene.precision = precision;
        print_engine_split(scene, options.device, iterations, out + "/split.png");
    }
    view.contenders = contenders_for(options, view, out);
    run_interleaved(view.contenders, rounds);
    print_comparison(view.contenders, total_samples, iterations);
    std::printf("\n");
}

// The like-for-like ratios of every colouring, then each program's time under
// every colouring against the first one, which shows what colouring costs.
void print_summary(const std::vector<ColouredView>& views) {
    std::printf("== Headline: Lumarin over FractalNow, like for like, median [min - max] of %d rounds ==\n", rounds);
    for (const ColouredView& view : views) {
        std::printf("  %s\n", coloring_description(view.scene.layers[0]).c_str());
        print_ratio(view.contenders[0], view.contenders[1], "like for like");
        print_ratio(view.contenders[2], view.contenders[3], "like for like");
    }
    std::printf("== Cost of the colouring: whole-process medians, and against the first colouring ==\n");
    for (size_t c = 0; c < views[0].contenders.size(); ++c) {
        const double first = spread_of(views[0].contenders[c].seconds).median;
        std::printf("    %-17s %s %.3f s", views[0].contenders[c].label.c_str(),
                    views[0].scene.layers[0].outside_entry.c_str(), first);
        for (size_t v = 1; v < views.size(); ++v) {
            const double median = spread_of(views[v].contenders[c].seconds).median;
            std::printf(", %s %.3f s (%.2fx)", views[v].scene.layers[0].outside_entry.c_str(), median,
                        median / first);
        }
        std::printf("\n");
    }
}

void run_bench(const Options& options, const std::string& work) {
    std::vector<ColouredView> views;
    const MandelbrotView view = load_views(options, views);
    const double iterations = average_iterations_per_sample(view, samples_per_side);
    std::printf("View of every run: Mandelbrot set, centre %g%+gi, %g units wide, %d iterations at most,\n"
                "bailout |z|^2 <= %g, %dx%d pixels, %d samples per pixel.\n"
                "%.2f iterations per sample on average (counted once on the host in double precision,\n"
                "%dx%d samples per pixel), %.0f M iterations per picture.\n\n",
                view.center_re, view.center_im, view.pixel_size * view.width, view.maxiter, view.bailout,
                view.width, view.height, 1 << sampling_level, iterations, samples_per_side, samples_per_side,
                iterations * view.width * view.height * (1 << sampling_level) / 1e6);
    for (ColouredView& coloured : views) {
        bench_colouring(options, coloured, iterations, work);
    }
    print_summary(views);
}

}  // namespace

int main(int argc, char** argv) {
    std::string work;
    int status = 0;
    try {
        const Options options = parse_options(argc, argv);
        // One kernel cache for this run alone, so that each program's first
        // build is a cold one. PoCL reads the variable at the first OpenCL
        // call; the command-line runs inherit it.
        work = (std::filesystem::temp_directory_path() / "lumarin-bench-XXXXXX").string();
        if (mkdtemp(work.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        const std::string cache = work + "/kcache";
        std::filesystem::create_directory(cache);
        setenv("POCL_CACHE_DIR", cache.c_str(), 1);
        // The platform's one-off start-up, kept out of the first build's time.
        list_device_names();
        run_bench(options, work);
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "Error: %s\n", error.what());
        status = 1;
    }
    if (!work.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    }
    return status;
}
