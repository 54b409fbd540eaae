/*
 * Turns the words after the program name into CliOptions, checks their ranges and copies them into
 * a loaded Scene. The intended order is parse, then check_option_ranges, then
 * apply_render_options. Parsing does no range checks, so "-sl 99" is accepted by the parser and
 * refused only by the check.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "scene/number_conversion.h"
#include "scene/string_utils.h"

CliOptions parse_cli_options(const std::vector<std::string>& args) {
    CliOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that needs a value takes the next word only if there is one; otherwise it
        // drops to the positional branch.
        const bool has_value = i + 1 < args.size();
        if (arg == "-v") {
            options.verbose = true;
        } else if (arg == "-unlimited") {
            options.unlimited = true;
        } else if (arg == "-double") {
            options.use_double = true;
        } else if (arg == "-sl" && has_value) {
            options.sampling_level = parse_int32(args[++i]);
        } else if (arg == "-spp" && has_value) {
            options.samples_per_pass = parse_int32(args[++i]);
        } else if (arg == "-tile" && has_value) {
            options.tile = parse_int32(args[++i]);
        } else if (arg == "-device" && has_value) {
            options.device = args[++i];
        } else if (arg == "-list-devices") {
            options.list_devices = true;
            // Returning here leaves every later word unread, positional ones included.
            return options;
        } else {
            options.positional.push_back(arg);
        }
    }
    return options;
}

std::string usage_text(const std::string& program) {
    return "Usage: " + printable_text(program) +
           " [-v] [-unlimited] [-double] [-sl N] [-spp N] [-tile N] [-device NAME] [-list-devices]"
           " <input.upr> [output.png]\n";
}

namespace {

// The largest exponent whose power of two fits the 32-bit sample, pass and
// tile counts.
constexpr int max_log2 = 30;

void check_range(const char* option, int value, int lowest, const char* allowed) {
    if (value < lowest || value > max_log2) {
        throw std::runtime_error(std::string(option) + " " + std::to_string(value) +
                                 " is out of range (allowed: " + allowed + ")");
    }
}

}  // namespace

void check_option_ranges(const CliOptions& options) {
    // With INT_MIN as the lower bound, every negative value passes, which means automatic for -spp
    // and -tile.
    const int any_negative = std::numeric_limits<int>::min();
    check_range("-sl", options.sampling_level, 0, "0 to 30");
    check_range("-spp", options.samples_per_pass, any_negative, "0 to 30, or negative for automatic");
    check_range("-tile", options.tile, any_negative, "0 to 30, or negative for automatic");
}

void apply_render_options(const CliOptions& options, Scene& scene) {
    // Precision is stored as 1 for double and 0 for float.
    scene.precision = options.use_double ? 1 : 0;
    scene.sampling_level = options.sampling_level;
    if (options.samples_per_pass >= 0) {
        // Capped at the sampling level: "-sl 4 -spp 6" stores 4, so all 16 samples are taken in
        // one pass.
        scene.samples_per_pass_log2 = std::min(options.sampling_level, options.samples_per_pass);
        scene.samples_per_pass_auto = false;
    }
    if (options.tile >= 0) {
        scene.tile_size_log2 = options.tile;
        scene.tile_size_auto = false;
    }
    scene.unlimited = options.unlimited;
}
