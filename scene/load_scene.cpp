#include "scene/load_scene.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <vector>

#include "scene/entry_split.h"
#include "scene/formula_parser.h"
#include "scene/formula_search.h"
#include "scene/parameter_reader.h"
#include "scene/string_utils.h"

namespace {

bool has_colon(const std::string& s) { return s.find(':') != std::string::npos; }

std::string format_number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// An image without pixels or a view without a scale cannot be rendered; catch
// them here with the value as written rather than deep in the engine.
void check_scene_values(const Scene& scene) {
    if (scene.width < 1) {
        throw std::runtime_error("invalid image width " + std::to_string(scene.width) + " (must be at least 1)");
    }
    if (scene.height < 1) {
        throw std::runtime_error("invalid image height " + std::to_string(scene.height) + " (must be at least 1)");
    }
    const size_t n = scene.layers.size();
    for (size_t k = 0; k < n; ++k) {
        const double magn = scene.layers[k].magn;
        if (magn == 0.0 || !std::isfinite(magn)) {
            throw std::runtime_error("invalid magn " + format_number(magn) + " (layer " + std::to_string(k + 1) +
                                     "/" + std::to_string(n) + "; must be a finite number other than 0)");
        }
    }
}

std::string missing_formula_message(const Layer& layer, size_t k, size_t n, const std::string& folder) {
    std::string message = "formula entry '";
    if (!layer.fractal_file.empty()) message += layer.fractal_file + ":";
    message += layer.fractal_entry + "' not found (layer " + std::to_string(k) + "/" + std::to_string(n) +
               "). Searched scene dir '" + folder +
               "', $LUMARIN_FORMULAS, exe-adjacent UF_formulas/, and ./UF_formulas/. Use the GUI's File -> "
               "Download UF formulas to fetch the database.";
    return message;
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
        if (embedded.count(file) == 0) load_formula_file(file, folder, entries);
    }

    const size_t n = scene.layers.size();
    for (size_t k = 0; k < n; ++k) {
        Layer& layer = scene.layers[k];
        load_layer_formulas(entries, layer);
        if (!layer.fractal_entry.empty() && layer.init.empty() && layer.loop.empty() && layer.bailout.empty()) {
            throw std::runtime_error(missing_formula_message(layer, k + 1, n, folder));
        }
    }
    return scene;
}
