#include "scene/load_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "scene/entry_split.h"
#include "scene/formula_parser.h"
#include "scene/formula_search.h"
#include "scene/function_calls.h"
#include "scene/load_budget.h"
#include "scene/parameter_reader.h"
#include "scene/string_utils.h"
#include "scene/text_file.h"

namespace {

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

// The size of the entries from index `first` on.
size_t entries_size(const std::vector<FormulaEntry>& entries, size_t first) {
    size_t size = 0;
    for (size_t i = first; i < entries.size(); ++i) size += entries[i].name.size() + entries[i].body.size();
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

// The built-in colouring stands in for these common smooth outside
// colourings, found in a file or not.
bool has_smooth_stand_in(const std::string& outside_entry) {
    return outside_entry == "ExponentialSmoothing" || outside_entry == "Smooth";
}

// The formula file an entry of the entry list came from, as the scene names it.
std::string entry_file(const FormulaEntry& entry) { return entry.name.substr(0, entry.name.find(':')); }

// One formula entry that a layer names, and where it was looked for.
struct EntryLookup {
    const char* role;  // "fractal formula", "outside colouring", ...
    const std::string& file;
    const std::string& entry;
    const FormulaEntry* found;
    bool stand_in;  // the built-in smooth colouring takes its place
};

// The line that says what became of an entry that was not found where the
// layer names it, or that the built-in colouring replaces; empty when the
// entry is used as named.
std::string lookup_warning(const EntryLookup& lookup, const std::set<std::string>& missing_files,
                           const std::string& place) {
    if (lookup.entry.empty()) return std::string();
    const bool as_named = lookup.found && (lookup.file.empty() || entry_file(*lookup.found) == lookup.file);
    if (as_named && !lookup.stand_in) return std::string();

    std::string line = place + ": " + lookup.role + " '" +
                       (lookup.file.empty() ? lookup.entry : lookup.file + ":" + lookup.entry) + "': ";
    if (!as_named) {
        if (missing_files.count(lookup.file) != 0) line += "file not found; ";
        else if (lookup.file.empty()) line += "entry not found in any formula file; ";
        else line += "entry not found in the file; ";
    }
    const std::string other = lookup.found && !as_named ? "the entry of '" + entry_file(*lookup.found) + "' " : "";
    if (lookup.stand_in) {
        line += lookup.found ? other + "replaced by the built-in smooth colouring"
                             : "the built-in smooth colouring stands in";
    } else {
        line += lookup.found ? other + "used instead" : "left out";
    }
    return line;
}

// A reading is known by its entry and by the values it was made for, which
// the record holding it keeps: a layer may set millions of values, so the
// key points to them rather than holding a copy.
using ReadingKey = std::pair<const FormulaEntry*, const ParamValues*>;
struct ReadingOrder {
    bool operator()(const ReadingKey& a, const ReadingKey& b) const {
        if (a.first != b.first) return std::less<const FormulaEntry*>()(a.first, b.first);
        return *a.second < *b.second;
    }
};
template <typename Parsed>
using ReadingCache = std::map<ReadingKey, const Parsed*, ReadingOrder>;

// What the formula parsers made of the entries during one load, and what the
// load holds. The first layer (or colouring) that names an entry with given
// parameter values is read into directly; those that name it later with the
// same values copy its record, so a large entry named by every layer is read
// once. Everything counts against the scene's budget: the unpacked text of
// all files, a further reading of an entry for other values (as if the entry
// were unpacked again), what each reading builds and each copy of it.
struct EntryReadings {
    ReadingCache<Layer> fractals;
    ReadingCache<ColoringFormula> colorings;
    // Readings whose texts the built-in colouring replaces, shared only
    // among themselves.
    ReadingCache<ColoringFormula> stand_ins;
    std::map<const FormulaEntry*, std::string> transforms;
    std::set<const FormulaEntry*> read;  // entries read at least once
    LoadBudget budget;
};

// Counts a reading of `entry`: its first reading was paid for when its file
// was unpacked.
void count_reading(EntryReadings& readings, const FormulaEntry& entry) {
    if (!readings.read.insert(&entry).second) spend(readings.budget, entry.body.size());
}

// The record in `cache` that already holds the reading of `entry` for the
// values of `record`; else null, once `parse` has read the entry into
// `record` itself. What the parser refuses names the entry (in its `role`)
// and the layer.
template <typename Parsed>
const Parsed* earlier_reading(EntryReadings& readings, ReadingCache<Parsed>& cache,
                              const FormulaEntry& entry, Parsed& record, const char* role, const std::string& place,
                              void (*parse)(const std::string&, Parsed&, LoadBudget&)) {
    const auto [it, first] = cache.try_emplace(ReadingKey(&entry, &record.params), &record);
    if (!first) return it->second;
    count_reading(readings, entry);
    try {
        parse(entry.body, record, readings.budget);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string(role) + " '" + entry.name + "' (" + place + "): " + error.what());
    }
    return nullptr;
}

// What the parser fills depends on the entry and the parameter values alone:
// the layer's enums, user functions and test index are still untouched here.
void read_fractal(EntryReadings& readings, const FormulaEntry& entry, const std::string& place, Layer& layer) {
    const Layer* earlier =
        earlier_reading(readings, readings.fractals, entry, layer, "fractal formula", place, parse_fractal_formula);
    if (!earlier) return;
    spend(readings.budget, held_size(earlier->init) + held_size(earlier->loop) + held_size(earlier->bailout) +
                               held_size(earlier->enums) + held_size(earlier->user_functions));
    layer.init = earlier->init;
    layer.loop = earlier->loop;
    layer.bailout = earlier->bailout;
    layer.enums = earlier->enums;
    layer.user_functions = earlier->user_functions;
    layer.test_index = earlier->test_index;
}

void read_coloring(EntryReadings& readings, ReadingCache<ColoringFormula>& cache,
                   const FormulaEntry& entry, const char* role, const std::string& place, ColoringFormula& coloring) {
    const ColoringFormula* earlier =
        earlier_reading(readings, cache, entry, coloring, role, place, parse_coloring_formula);
    if (!earlier) return;
    spend(readings.budget, held_size(earlier->init) + held_size(earlier->loop) + held_size(earlier->final) +
                               held_size(earlier->enums));
    coloring.init = earlier->init;
    coloring.loop = earlier->loop;
    coloring.final = earlier->final;
    coloring.enums = earlier->enums;
}

// A transform's code does not depend on parameter values.
const std::string& transform_code(EntryReadings& readings, const FormulaEntry& entry) {
    auto it = readings.transforms.find(&entry);
    if (it == readings.transforms.end()) {
        count_reading(readings, entry);
        std::string code = trim(split_sections(entry.body, {"transform", "default"})["transform"]);
        it = readings.transforms.emplace(&entry, std::move(code)).first;
    }
    return it->second;
}

// Fills the layer's formula, colourings and transform code from the entry
// list, and adds a warning for each entry not found where the layer names it.
void load_layer_formulas(const std::vector<FormulaEntry>& entries, const EntryIndex& index,
                         const std::set<std::string>& missing_files, const std::string& place,
                         EntryReadings& readings, Layer& layer, std::vector<std::string>& warnings) {
    const auto warn = [&](const EntryLookup& lookup) {
        const std::string line = lookup_warning(lookup, missing_files, place);
        if (!line.empty()) warnings.push_back(line);
    };
    const FormulaEntry* fractal = find_formula_entry(entries, index, layer.fractal_file, layer.fractal_entry);
    if (fractal) read_fractal(readings, *fractal, place, layer);
    warn({"fractal formula", layer.fractal_file, layer.fractal_entry, fractal, false});

    const FormulaEntry* outside = find_formula_entry(entries, index, layer.outside_file, layer.outside_entry);
    const bool stand_in = has_smooth_stand_in(layer.outside_entry);
    if (outside) {
        read_coloring(readings, stand_in ? readings.stand_ins : readings.colorings, *outside, "outside colouring",
                      place, layer.outside);
    }
    warn({"outside colouring", layer.outside_file, layer.outside_entry, outside, stand_in});

    const FormulaEntry* inside = find_formula_entry(entries, index, layer.inside_file, layer.inside_entry);
    if (inside) read_coloring(readings, readings.colorings, *inside, "inside colouring", place, layer.inside);
    warn({"inside colouring", layer.inside_file, layer.inside_entry, inside, false});

    for (Transform& transform : layer.transforms) {
        if (!transform.enabled || transform.entry.empty()) continue;
        const FormulaEntry* e = find_formula_entry(entries, index, transform.filename, transform.entry);
        if (e) transform.code = transform_code(readings, *e);
        warn({"transform", transform.filename, transform.entry, e, false});
    }
    if (stand_in) {
        layer.outside.init = "float sum = 0.0";
        layer.outside.loop = "sum = sum + exp(-cabs(#z))";
        layer.outside.final = "#index = sum";
    }
}

// "layer 2/3" or "layers 2-3/3" for the layers [first, end) of n; empty when
// there are none.
std::string layers_place(size_t first, size_t end, size_t n) {
    if (first == end) return std::string();
    if (end - first == 1) return layer_place(first + 1, n);
    return "layers " + std::to_string(first + 1) + "-" + std::to_string(end) + "/" + std::to_string(n);
}

}  // namespace

Scene load_scene(const std::string& path) {
    std::string text;
    if (!read_text_file(path, text)) throw std::runtime_error("cannot open " + path);
    std::vector<FormulaEntry> entries = split_entries(text);

    Scene scene;
    // The parameter entry that each layer comes from, as an index into entries.
    std::vector<size_t> layer_entry;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (has_colon(entries[i].name)) continue;
        parse_parameter_entry(entries[i].body, scene);
        layer_entry.resize(scene.layers.size(), i);
    }
    check_scene_values(scene);
    const size_t n = scene.layers.size();
    // Only the last entry can be cut: a missing brace takes the rest of the text.
    if (!entries.empty() && !entries.back().closed) {
        const size_t cut = entries.size() - 1;
        const size_t first = static_cast<size_t>(std::find(layer_entry.begin(), layer_entry.end(), cut) -
                                                 layer_entry.begin());
        const std::string layers = layers_place(first, n, n);
        scene.warnings.push_back("the scene file '" + path + "' ends inside entry '" + entries.back().name + "'" +
                                 (layers.empty() ? "" : " (" + layers + ")") + "; what followed the cut is missing");
    }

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
    std::set<std::string> missing_files;
    EntryReadings readings;
    spend(readings.budget, entries_size(entries, 0));
    for (const std::string& file : needed) {
        if (embedded.count(file) != 0) continue;
        const size_t first = entries.size();
        if (!load_formula_file(file, folder, entries)) missing_files.insert(file);
        spend(readings.budget, entries_size(entries, first));
    }

    const EntryIndex index = index_entries(entries);
    size_t layer_text = 0;
    for (size_t k = 0; k < n; ++k) {
        Layer& layer = scene.layers[k];
        const std::string place = layer_place(k + 1, n);
        load_layer_formulas(entries, index, missing_files, place, readings, layer, scene.warnings);
        if (layer.fractal_entry.empty()) {
            scene.warnings.push_back(place + ": entry '" + entries[layer_entry[k]].name + "' of the scene file '" +
                                     path + "' names no fractal formula");
        } else if (layer.init.empty() && layer.loop.empty() && layer.bailout.empty()) {
            throw std::runtime_error(missing_formula_message(layer, k + 1, n, folder));
        }
        // The program cannot recurse; such a formula would build and then
        // never finish a pixel.
        const std::string cycle = find_call_cycle(layer.user_functions);
        if (!cycle.empty()) {
            throw std::runtime_error("formula '" + formula_name(layer) + "' (" + place +
                                     ") has recursive user functions: " + cycle +
                                     " (a user function may not call itself, directly or through others)");
        }
        // Layers naming one large formula each hold a copy of its texts; real
        // scenes carry kilobytes.
        layer_text += layer_text_size(layer);
        if (layer_text > max_layer_text_size) {
            throw std::runtime_error("the formulas of the scene's layers come to more than " +
                                     std::to_string(max_layer_text_size >> 20) + " MiB of text (" +
                                     place + ")");
        }
    }
    return scene;
}
