/*
 * Collects the lines of one parameter entry under their "name:" headers, then turns each group of
 * sections that a "layer:" header opens into a Layer appended to the scene, and finally reads the
 * image size from the "fractal" section. parse_parameter_entry drives the line loop and calls
 * flush_layer at each "layer:" header and at the end; flush_layer builds the Layer through
 * build_layer, whose per-section helpers all read pairs from parse_key_values. Between flushes the
 * EntryReading holds the gathered texts; only the layer's own sections are cleared, so "fractal"
 * survives to the end.
 */
#include "scene/parameter_reader.h"

#include <stdexcept>
#include <vector>

#include "scene/number_conversion.h"
#include "scene/string_utils.h"
#include "scene/text_lines.h"

namespace {

// Working state of one parameter entry.
struct EntryReading {
    // Each line is appended after one space, so the lines of a section reach parse_key_values
    // separated by white space; a header repeated within one layer appends to the text already
    // gathered.
    std::map<std::string, std::string> sections;  // name as written -> " line line ..."
    // A list rather than a map entry, because every "transform:" header starts a new transform
    // instead of adding to the last.
    std::vector<std::string> transform_texts;     // one per "transform" header since the last flush
    // Empty until the first header; lines met before it are dropped.
    std::string current_section;
    // False until the first "layer:" header; while false, flush_layer builds nothing.
    bool layer_open = false;
};

// The C-locale white-space set, tested byte by byte so the result does not depend on the locale.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ASCII letters, digits and underscore; any other byte ends a key in parse_key_values.
bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The pointer refers into `values` and is valid only while that map lives; nullptr for an absent
// key lets each caller keep the Layer default.
const std::string* find_value(const KeyValues& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

// A missing section gives empty text, for which parse_key_values returns no pairs, so every field
// keeps its default.
std::string section_text(const std::map<std::string, std::string>& sections, const std::string& name) {
    const auto it = sections.find(name);
    return it == sections.end() ? std::string() : it->second;
}

// The text from `pos` through leading white space, a sign and digits: all that
// the integer conversions read, so long sections are not copied per point.
std::string leading_integer_text(const std::string& text, size_t pos) {
    // Example: for "  -37 color=255" from pos 0 the scan passes two blanks, the sign and "37" and
    // returns "  -37".
    size_t end = pos;
    while (end < text.size() && is_space(text[end])) ++end;
    // At most one sign is taken.
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return text.substr(pos, end - pos);
}

void parse_layer_section(const std::string& text, Layer& layer) {
    const KeyValues values = parse_key_values(text);
    if (const std::string* v = find_value(values, "opacity")) {
        try {
            // A malformed or out-of-range opacity is ignored and leaves the previous value (100 by
            // default), while the other number fields let the conversion error reach the caller.
            layer.opacity = parse_int32(*v);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
    }
    if (const std::string* v = find_value(values, "mergemode")) layer.merge_mode = to_lower(*v);
    // Only the exact lower-case "yes" gives true; "Yes" or "1" give false.
    if (const std::string* v = find_value(values, "transparent")) layer.transparent = *v == "yes";
}

void parse_mapping_section(const std::string& text, Layer& layer) {
    const KeyValues values = parse_key_values(text);
    if (const std::string* v = find_value(values, "center")) {
        // "center=-0.5/0.25" gives re -0.5 and im 0.25; without a slash substr(0, npos) takes the
        // whole value as the real part and center_im keeps its value.
        const size_t slash = v->find('/');
        layer.center_re = parse_double(v->substr(0, slash));
        if (slash != std::string::npos) layer.center_im = parse_double(v->substr(slash + 1));
    }
    if (const std::string* v = find_value(values, "magn")) layer.magn = parse_double(*v);
    if (const std::string* v = find_value(values, "angle")) layer.angle = parse_double(*v);
    if (const std::string* v = find_value(values, "stretch")) layer.stretch = parse_double(*v);
}

void parse_transform_sections(const std::vector<std::string>& texts, Layer& layer) {
    // One Transform per gathered text, in header order.
    for (const std::string& text : texts) {
        const KeyValues values = parse_key_values(text);
        Transform transform;
        if (const std::string* v = find_value(values, "entry")) transform.entry = *v;
        if (const std::string* v = find_value(values, "filename")) transform.filename = *v;
        // Enabled unless the value is exactly "no".
        if (const std::string* v = find_value(values, "enabled")) transform.enabled = *v != "no";
        split_formula_params(values, transform.params, transform.funcs);
        layer.transforms.push_back(transform);
    }
}

void parse_formula_section(const std::string& text, Layer& layer) {
    const KeyValues values = parse_key_values(text);
    // Unlike opacity, a bad maxiter throws out of parse_parameter_entry.
    if (const std::string* v = find_value(values, "maxiter")) layer.maxiter = parse_int32(*v);
    if (const std::string* v = find_value(values, "entry")) layer.fractal_entry = *v;
    if (const std::string* v = find_value(values, "filename")) layer.fractal_file = *v;
    split_formula_params(values, layer.params, layer.funcs);
}

void parse_inside_section(const std::string& text, Layer& layer) {
    const KeyValues values = parse_key_values(text);
    if (const std::string* v = find_value(values, "transfer")) layer.inside_transfer = *v;
    if (const std::string* v = find_value(values, "filename")) layer.inside_file = *v;
    if (const std::string* v = find_value(values, "entry")) layer.inside_entry = *v;
    if (const std::string* v = find_value(values, "density")) layer.inside.density = parse_double(*v);
    // Read as unsigned: a packed colour with red in the lowest byte.
    if (const std::string* v = find_value(values, "solid")) layer.solid_color = parse_uint32(*v);
    split_formula_params(values, layer.inside.params, layer.inside.funcs);
}

void parse_outside_section(const std::string& text, Layer& layer) {
    const KeyValues values = parse_key_values(text);
    if (const std::string* v = find_value(values, "transfer")) layer.outside_transfer = *v;
    if (const std::string* v = find_value(values, "filename")) layer.outside_file = *v;
    if (const std::string* v = find_value(values, "entry")) layer.outside_entry = *v;
    if (const std::string* v = find_value(values, "density")) layer.outside.density = parse_double(*v);
    // Repeat stays on unless the value is exactly "no".
    if (const std::string* v = find_value(values, "repeat")) layer.outside_repeat = *v != "no";
    split_formula_params(values, layer.outside.params, layer.outside.funcs);
}

// Gradient points are found by plain search for "index=" and the "color="
// after it, independent of the key=value grammar.
void parse_gradient_section(const std::string& text, Layer& layer) {
    const KeyValues values = parse_key_values(text);
    if (const std::string* v = find_value(values, "smooth")) layer.gradient_smooth = *v == "yes";

    const std::string index_key = "index=";
    const std::string color_key = "color=";
    size_t pos = 0;
    for (;;) {
        // Plain substring search, so "index=" also matches inside a longer key; an index with no
        // "color=" after it ends the loop and is not stored.
        const size_t index_at = text.find(index_key, pos);
        if (index_at == std::string::npos) break;
        const size_t index_end = index_at + index_key.size();
        const int32_t n = parse_int32(leading_integer_text(text, index_end));
        const size_t color_at = text.find(color_key, index_end);
        if (color_at == std::string::npos) break;
        const size_t color_end = color_at + color_key.size();
        const uint32_t color = parse_uint32(leading_integer_text(text, color_end));

        GradientPoint point;
        // C++ % keeps the sign of n, so the +400 and second % wrap into 0..399: n = -1 gives 399,
        // n = 405 gives 5.
        point.index = ((n % 400) + 400) % 400;
        // Red is the lowest byte: color 255 gives r 255, g 0, b 0; 65280 gives g 255.
        point.r = static_cast<uint8_t>(color & 0xFF);
        point.g = static_cast<uint8_t>((color >> 8) & 0xFF);
        point.b = static_cast<uint8_t>((color >> 16) & 0xFF);
        layer.gradient.push_back(point);
        // The next search starts after this colour key, so each point is read once.
        pos = color_end;
    }
}

// Each helper writes its own set of Layer fields, so their order does not change the result.
Layer build_layer(const EntryReading& reading) {
    Layer layer;
    parse_layer_section(section_text(reading.sections, "layer"), layer);
    parse_mapping_section(section_text(reading.sections, "mapping"), layer);
    parse_transform_sections(reading.transform_texts, layer);
    parse_formula_section(section_text(reading.sections, "formula"), layer);
    parse_inside_section(section_text(reading.sections, "inside"), layer);
    parse_outside_section(section_text(reading.sections, "outside"), layer);
    parse_gradient_section(section_text(reading.sections, "gradient"), layer);
    return layer;
}

// Sections met before the first "layer" header belong to the first layer, so
// the flush at that header does nothing.
void flush_layer(EntryReading& reading, Scene& scene) {
    // Sections gathered before the first "layer:" header stay in place and go into the first
    // layer.
    if (!reading.layer_open) return;
    // Checked before the push, so scene.layers never exceeds max_scene_layers; layers already
    // pushed stay in the scene when this throws.
    if (scene.layers.size() >= max_scene_layers) {
        throw std::runtime_error("scene has more than " + std::to_string(max_scene_layers) + " layers");
    }
    scene.layers.push_back(build_layer(reading));
    // Only these names are erased; "fractal" and sections of other names keep growing across
    // layers.
    for (const char* name : {"layer", "mapping", "formula", "inside", "outside", "gradient"}) {
        reading.sections.erase(name);
    }
    // The next layer starts with no transforms.
    reading.transform_texts.clear();
}

}  // namespace

void parse_parameter_entry(const std::string& body, Scene& scene) {
    EntryReading reading;
    LineReader lines(body);
    for (std::string raw; lines.next(raw);) {
        // Comment lines start with ';' once trimmed.
        const std::string line = trim(raw);
        if (line.empty() || line[0] == ';') continue;
        // Any line ending in ':' is a header; its name is everything before the colon, so
        // "formula:" gives "formula".
        if (line.back() == ':') {
            reading.current_section = line.substr(0, line.size() - 1);
            if (reading.current_section == "layer") {
                // Flush before marking the layer open, so the finished layer takes the sections
                // gathered so far and the new one starts empty.
                flush_layer(reading, scene);
                reading.layer_open = true;
            } else if (reading.current_section == "transform") {
                // Two "transform:" headers in one layer give two Transforms.
                reading.transform_texts.emplace_back();
            }
            continue;
        }
        if (reading.current_section.empty()) continue;
        if (reading.current_section == "transform") {
            if (reading.transform_texts.empty()) reading.transform_texts.emplace_back();
            reading.transform_texts.back() += " " + line;
        } else {
            // Lines of any other name, known or not, gather in the map under the name as written.
            reading.sections[reading.current_section] += " " + line;
        }
    }
    // Builds the last layer; an entry without any "layer:" header adds no layer.
    flush_layer(reading, scene);

    // Read after all layers are built: "width=x" throws std::invalid_argument only after the
    // layers are in the scene.
    const KeyValues fractal = parse_key_values(section_text(reading.sections, "fractal"));
    if (const std::string* v = find_value(fractal, "width")) scene.width = parse_int32(*v);
    if (const std::string* v = find_value(fractal, "height")) scene.height = parse_int32(*v);
}

// Scans left to right: skip white space, read a run of key characters, and take a value only when
// '=' follows it directly; the last occurrence of a key wins through the assignment.
KeyValues parse_key_values(const std::string& text) {
    KeyValues values;
    const size_t n = text.size();
    size_t i = 0;
    for (;;) {
        while (i < n && is_space(text[i])) ++i;
        if (i >= n) break;
        size_t k = i;
        while (k < n && is_key_char(text[k])) ++k;
        if (k == i) {
            // A byte that cannot start a key is skipped alone.
            ++i;
            continue;
        }
        // A key running to the end of the text without '=' ends the scan.
        if (k >= n) break;
        if (text[k] != '=') {
            // A key not followed by '=' is dropped and scanning resumes at the byte after it.
            i = k;
            continue;
        }
        const std::string key = text.substr(i, k - i);
        i = k + 1;
        // A quoted value may hold spaces; without a closing quote the rest of the text becomes the
        // value and the scan stops.
        if (i < n && text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos) {
                values[key] = text.substr(i + 1);
                break;
            }
            values[key] = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // The value runs to the next white space and may be empty: "a= b" stores a as "" and
            // then drops b.
            size_t end = i;
            while (end < n && !is_space(text[end])) ++end;
            values[key] = text.substr(i, end - i);
            i = end;
        }
    }
    return values;
}

void split_formula_params(const KeyValues& values, std::map<std::string, std::string>& params,
                          std::map<std::string, std::string>& funcs) {
    for (const auto& entry : values) {
        const std::string& key = entry.first;
        // Keys shorter than 3 bytes are skipped, so "p_" alone never stores an empty name.
        if (key.size() < 3) continue;
        // "p_power" becomes params["power"].
        if (starts_with(key, "p_")) params[key.substr(2)] = entry.second;
        if (starts_with(key, "f_")) funcs[key.substr(2)] = entry.second;
    }
}
