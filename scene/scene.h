#pragma once
// The records that carry one loaded scene from the scene input to the kernel
// compiler, the render engine and the two front ends. Plain values: every holder
// owns a deep copy and nothing points from one record into another.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct GradientPoint {
    int32_t index = 0;  // 0..399
    uint8_t r = 0;      // 8-bit sRGB
    uint8_t g = 0;
    uint8_t b = 0;
};

struct UserFunction {
    std::string name;
    std::string return_type;  // "complex", "float", "int" or "bool" once parsed, however the file spells it
    std::vector<std::pair<std::string, std::string>> params;  // (type lower-cased, name)
    std::string body;
};

struct ColoringFormula {
    std::string init;
    std::string loop;
    std::string final;
    std::map<std::string, std::string> params;
    std::map<std::string, std::vector<std::string>> enums;
    std::map<std::string, std::string> funcs;
    double density = 1.0;
};

// A colouring takes part in the render only when it has a loop or a final text.
inline bool coloring_present(const ColoringFormula& c) { return !c.loop.empty() || !c.final.empty(); }

struct Transform {
    std::string entry;
    std::string filename;
    std::string code;  // empty when the entry was not found or the transform is disabled
    std::map<std::string, std::string> params;
    std::map<std::string, std::string> funcs;
    bool enabled = true;
};

struct Layer {
    // Mapping of pixels to the complex plane.
    double center_re = 0.0;
    double center_im = 0.0;
    double magn = 1.0;
    double angle = 0.0;  // degrees
    double stretch = 1.0;

    // Fractal formula.
    int32_t maxiter = 250;
    std::string fractal_entry;
    std::string fractal_file;
    std::string init;
    std::string loop;
    std::string bailout;
    std::map<std::string, std::string> params;
    std::map<std::string, std::string> funcs;
    int32_t test_index = 0;
    std::map<std::string, std::vector<std::string>> enums;
    std::vector<UserFunction> user_functions;

    // Inside colouring.
    std::string inside_transfer = "none";
    std::string inside_file;
    std::string inside_entry;
    uint32_t solid_color = 0;  // packed sRGB, red in the lowest byte; 0 means none
    ColoringFormula inside;

    // Outside colouring.
    std::string outside_transfer = "linear";
    std::string outside_file;
    std::string outside_entry;
    bool outside_repeat = true;
    ColoringFormula outside;

    bool gradient_smooth = true;
    std::vector<GradientPoint> gradient;  // file order, not sorted

    std::vector<Transform> transforms;

    std::string merge_mode = "normal";  // lower case
    int32_t opacity = 100;              // percent
    bool transparent = false;
};

struct Scene {
    int32_t width = 800;
    int32_t height = 600;
    int32_t precision = 0;  // 1 is double precision, anything else single
    int32_t sampling_level = 0;
    int32_t samples_per_pass_log2 = 0;
    bool samples_per_pass_auto = true;
    int32_t tile_size_log2 = 8;
    bool tile_size_auto = true;
    bool unlimited = false;
    std::vector<Layer> layers;  // layer 0 is the top of the composite
    // What loading passed over or replaced, one line each, for the front ends
    // to show: formula files and entries not found, the built-in smooth
    // colouring standing in, layers without a fractal formula, a scene file
    // that ends inside an entry. The scene renders all the same.
    std::vector<std::string> warnings;
};

// One entry of a UF text file. Once loaded from a formula file its name is
// qualified as "<file>:<entry>".
struct FormulaEntry {
    std::string name;
    std::string body;
    bool closed = true;  // false when the text ended before the entry's closing brace
};
