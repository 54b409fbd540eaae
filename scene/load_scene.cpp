#include "scene/load_scene.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <vector>

#include "scene/entry_split.h"
#include "scene/formula_parser.h"
#include "scene/formula_search.h"
#include "scene/function_calls.h"
#include "scene/parameter_reader.h"
#include "scene/string_utils.h"
#include "scene/text_file.h"

namespace {

// The entries of all files that one scene loads, unpacked, may not come to
// more than this; each file alone is bounded by split_entries.
constexpr size_t max_loaded_text_size = size_t(512) << 20;

// The formula texts that the layers carry may not come to more than this in
// total: many layers naming one large formula would otherwise each hold a
// copy. Real scenes carry kilobytes.
constexpr size_t max_layer_text_size = size_t(16) << 20;

bool has_colon(const std::string& s) { return s.find(':') != std::string::npos; }

std::string format_number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The fractal formula as the scene names it: "file:entry", or the entry alone.
std::string formula_name(const Layer& layer) {
    return layer.fractal_file.empty() ? layer.fractal_entry : layer.fractal_file + ":" + layer.fractal_entry;
}

std::string layer_place(size_t k, size_t n) { return "layer " + std::to_string(k) + "/" + std::to_string(n); }

// Refuses a mapping value of layer k of n that the program cannot use, naming
// the value as written and what it must be.
void check_layer_value(const char* name, double value, bool usable, size_t k, size_t n, const char* must_be) {
    if (usable) return;
    throw std::runtime_error("invalid " + std::string(name) + " " + format_number(value) + " (" +
                             layer_place(k, n) + "; must be " + must_be + ")");
}

// An image without pixels or a view without a scale cannot be rendered, and a
// mapping value that is not finite, or whose derived values overflow, would
// reach the program as "inf" or "nan" text; catch them here with the value as
// written rather than deep in the engine or the OpenCL build.
void check_scene_values(const Scene& scene) {
    if (scene.width < 1) {
        throw std::runtime_error("invalid image width " + std::to_string(scene.width) + " (must be at least 1)");
    }
    if (scene.height < 1) {
        throw std::runtime_error("invalid image height " + std::to_string(scene.height) + " (must be at least 1)");
    }
    const size_t n = scene.layers.size();
    for (size_t k = 1; k <= n; ++k) {
        const Layer& layer = scene.layers[k - 1];
        check_layer_value("magn", layer.magn, layer.magn != 0.0 && std::isfinite(layer.magn), k, n,
                          "a finite number other than 0");
        for (const double part : {layer.center_re, layer.center_im}) {
            check_layer_value("center", part, std::isfinite(part), k, n, "finite numbers");
        }
        // The program turns the angle into radians.
        check_layer_value("angle", layer.angle, std::isfinite(layer.angle * 3.141592653589793 / 180.0), k, n,
                          "a finite number of degrees");
        // The program divides by the stretch.
        check_layer_value("stretch", layer.stretch, layer.stretch != 0.0 && std::isfinite(layer.stretch), k, n,
                          "a finite number other than 0");
        for (const double density : {layer.inside.density, layer.outside.density}) {
            check_layer_value("density", density, std::isfinite(density), k, n, "a finite number");
        }
    }
}

size_t entries_size(const std::vector<FormulaEntry>& entries) {
    size_t size = 0;
    for (const FormulaEntry& entry : entries) size += entry.name.size() + entry.body.size();
    return size;
}

size_t coloring_text_size(const ColoringFormula& coloring) {
    return coloring.init.size() + coloring.loop.size() + coloring.final.size();
}

size_t layer_text_size(const Layer& layer) {
    size_t size = layer.init.size() + layer.loop.size() + layer.bailout.size() + coloring_text_size(layer.inside) +
                  coloring_text_size(layer.outside);
    for (const UserFunction& function : layer.user_functions) size += function.body.size();
    for (const Transform& transform : layer.transforms) size += transform.code.size();
    return size;
}

std::string missing_formula_message(const Layer& layer, size_t k, size_t n, const std::string& folder) {
    return "formula entry '" + formula_name(layer) + "' not found (" + layer_place(k, n) +
           "). Searched scene dir '" + folder +
           "', $LUMARIN_FORMULAS, exe-adjacent UF_formulas/, and ./UF_formulas/. Use the GUI's File -> "
           "Download UF formulas to fetch the database.";
}

void load_layer_formulas(const std::vector<FormulaEntry>& entries, Layer& layer) {
    if (const FormulaEntry* e = find_formula_entry(entries, layer.fractal_file, layer.fractal_entry)) {
        parse_fractal_formula(e->body, layer);
    }
    if (const FormulaEntry* e = find_formula_entry(entries, layer.outside_file, layer.outside_entry)) {
        parse_coloring_formula(e->body, layer.outside);
    }
    if (const FormulaEntry* e = find_formula_entry(entries, layer.inside_file, layer.inside_entry)) {
        parse_coloring_formula(e->body, layer.inside);
    }
    for (Transform& transform : layer.transforms) {
        if (!transform.enabled || transform.entry.empty()) continue;
        if (const FormulaEntry* e = find_formula_entry(entries, transform.filename, transform.entry)) {
            transform.code = trim(split_sections(e->body, {"transform", "default"})["transform"]);
        }
    }
    // The common smooth outside colourings are built in, found or not.
    if (layer.outside_entry == "ExponentialSmoothing" || layer.outside_entry == "Smooth") {
        layer.outside.init = "float sum = 0.0";
        layer.outside.loop = "sum = sum + exp(-cabs(#z))";
        layer.outside.final = "#index = sum";
    }
}

}  // namespace

Scene load_scene(const std::string& path) {
    std::string text;
    if (!read_text_file(path, text)) throw std::runtime_error("cannot open " + path);
    std::vector<FormulaEntry> entries = split_entries(text);

    Scene scene;
    for (const FormulaEntry& entry : entries) {
        if (!has_colon(entry.name)) parse_parameter_entry(entry.body, scene);
    }
    check_scene_values(scene);

    const std::string folder = scene_folder(path);
    std::set<std::string> embedded;
    for (const FormulaEntry& entry : entries) {
        if (has_colon(entry.name)) embedded.insert(entry.name.substr(0, entry.name.find(':')));
    }
    std::set<std::string> needed;
    for (const Layer& layer : scene.layers) {
        needed.insert({layer.fractal_file, layer.inside_file, layer.outside_file});
        for (const Transform& transform : layer.transforms) {
            if (transform.enabled) needed.insert(transform.filename);
        }
    }
    needed.erase("");
    for (const std::string& file : needed) {
        if (embedded.count(file) != 0) continue;
        load_formula_file(file, folder, entries);
        if (entries_size(entries) > max_loaded_text_size) {
            throw std::runtime_error("the scene and its formula files unpack to more than " +
                                     std::to_string(max_loaded_text_size >> 20) + " MiB");
        }
    }

    const size_t n = scene.layers.size();
    size_t layer_text = 0;
    for (size_t k = 0; k < n; ++k) {
        Layer& layer = scene.layers[k];
        load_layer_formulas(entries, layer);
        if (!layer.fractal_entry.empty() && layer.init.empty() && layer.loop.empty() && layer.bailout.empty()) {
            throw std::runtime_error(missing_formula_message(layer, k + 1, n, folder));
        }
        // The program cannot recurse; such a formula would build and then
        // never finish a pixel.
        const std::string cycle = find_call_cycle(layer.user_functions);
        if (!cycle.empty()) {
            throw std::runtime_error("formula '" + formula_name(layer) + "' (" + layer_place(k + 1, n) +
                                     ") has recursive user functions: " + cycle +
                                     " (a user function may not call itself, directly or through others)");
        }
        layer_text += layer_text_size(layer);
        if (layer_text > max_layer_text_size) {
            throw std::runtime_error("the formulas of the scene's layers come to more than " +
                                     std::to_string(max_layer_text_size >> 20) + " MiB of text (" +
                                     layer_place(k + 1, n) + ")");
        }
    }
    return scene;
}
