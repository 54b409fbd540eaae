#pragma once
// The command line of lumarin-cli: options and positional arguments read into a
// plain struct, their allowed ranges, and their effect on a loaded Scene.

#include <string>
#include <vector>

#include "scene/scene.h"

struct CliOptions {
    bool verbose = false;          // "-v": program dump and probe report
    bool unlimited = false;        // "-unlimited": one dispatch over the whole image per pass
    bool use_double = false;       // "-double": double precision
    int sampling_level = 0;        // "-sl N": 2^N samples per pixel in total
    int samples_per_pass = -1;     // "-spp N": log2 of the samples per pass; negative: automatic
    int tile = -1;                 // "-tile N": log2 of the tile edge; negative: automatic
    std::string device;            // "-device NAME"; empty: automatic
    bool list_devices = false;     // "-list-devices" was met; nothing after it was read
    std::vector<std::string> positional;  // input scene, then output PNG; further ones ignored
};

// The options after the program name, read left to right. A later occurrence of
// an option overrides an earlier one; an option that takes a value but stands
// last, and every word that is not an option (also one starting with '-'), is
// positional. Reading stops at "-list-devices". Numbers are read as by stoi
// ("3x" is 3); a number without digits or beyond the int range throws
// std::invalid_argument / std::out_of_range ("invalid stoi argument", ...).
CliOptions parse_cli_options(const std::vector<std::string>& args);

// "Usage: " + the program name as typed (control bytes escaped, as every
// quoted name) + the option synopsis, with "\n".
std::string usage_text(const std::string& program);

// Refuses numbers whose powers of two would not fit the 32-bit counts of a
// render: "-sl" outside 0..30, "-spp" or "-tile" above 30 (negative values of
// those two mean automatic). Throws std::runtime_error naming the option, the
// allowed range and the value given.
void check_option_ranges(const CliOptions& options);

// Writes the render options into a loaded scene: precision, sampling level and
// unlimited always; samples per pass (at most the sampling level) and tile size
// only when given as 0 or more, which also switches their automatic choice off.
void apply_render_options(const CliOptions& options, Scene& scene);
