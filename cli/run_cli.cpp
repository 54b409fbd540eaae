/*
 * Drives one run of the command line. Options are parsed first, and "-list-devices" returns before
 * anything else is checked. Otherwise the steps are the usage check, the range check, loading the
 * scene, printing its warnings, applying the options, rendering and writing the PNG. Problems
 * found here print a message and return 1; exceptions from the called steps propagate.
 */
#include "cli/run_cli.h"

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/output_name.h"
#include "cli/png_file.h"
#include "cli/render_to_pixels.h"
#include "engine/device_choice.h"
#include "engine/render_tuning.h"
#include "scene/load_scene.h"
#include "scene/string_utils.h"

int run_cli(int argc, char** argv) {
    // With argc 0 or a null argv[0], the program name is empty.
    const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    const CliOptions options = parse_cli_options(args);

    // This is handled before the positional check, so "-list-devices" needs no input file.
    if (options.list_devices) {
        for (const std::string& name : list_device_names()) {
            std::cout << name << "\n";
        }
        return 0;
    }
    if (options.positional.empty()) {
        std::cerr << usage_text(program);
        return 1;
    }
    // Ranges are checked only once an input is known, and before the scene is loaded.
    check_option_ranges(options);
    const std::string& input = options.positional[0];
    const std::string output =
        options.positional.size() > 1 ? options.positional[1] : default_output_name(input);

    std::cout << "Parsing " << printable_text(input) << " ...\n";
    Scene scene = load_scene(input);
    // Before the device is chosen, so that they come even when no device can render.
    for (const std::string& warning : scene.warnings) {
        std::cerr << "Warning: " << printable_text(warning) << "\n";
    }
    // Applying after loading lets the command-line values overwrite the loaded scene's render
    // settings.
    apply_render_options(options, scene);
    if (scene.layers.empty()) {
        std::cerr << "Error: no layers parsed from " << printable_text(input) << "\n";
        return 1;
    }
    std::cout << "Image: " << scene.width << "x" << scene.height << "  layers: " << scene.layers.size()
              << "  samples: " << power_of_two(scene.sampling_level) << "\n";

    // The timing covers engine setup, every pass and reading back the picture, but not writing the
    // PNG.
    const auto start = std::chrono::steady_clock::now();
    const RgbaPixels pixels = render_to_pixels(scene, options.verbose, options.device);
    const auto end = std::chrono::steady_clock::now();
    std::cout << "Total render time: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count() << " ms\n";

    if (!write_png_file(output, pixels, scene.width, scene.height)) {
        std::cerr << "Error writing " << printable_text(output) << "\n";
        return 1;
    }
    std::cout << "Saved " << printable_text(output) << "\n";
    return 0;
}
