/*
 * Keeps the render settings between runs as key=value lines in a file under the user's config
 * folder. settings_file_path picks the file from the environment at each call, load_settings reads
 * it into a map, and apply_settings turns that map into clamped control values. In the other
 * direction, settings_from_ui builds the map from the controls and save_settings writes it out
 * whole.
 */
#include "gui/settings_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "scene/atomic_write.h"

namespace {

// An unset variable and one set to an empty value both give "", so callers only test for
// emptiness.
std::string non_empty_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

std::string settings_file_path() {
    std::string base = non_empty_env("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = non_empty_env("HOME");
        // With no usable base folder the path is "", and both loading and saving then do nothing.
        if (home.empty()) return "";
        base = home + "/.config";
    }
    return base + "/lumarin/settings.conf";
}

SettingsMap load_settings() {
    SettingsMap settings;
    const std::string path = settings_file_path();
    if (path.empty()) return settings;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A file edited on Windows keeps its CR before each LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first '=' splits the line, so a value may itself hold '=': "a=b=c" gives key "a" and
        // value "b=c". Lines without '=' are skipped.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return settings;
}

std::string setting_or_default(const SettingsMap& settings, const std::string& key,
                               const std::string& fallback) {
    const auto it = settings.find(key);
    return it == settings.end() ? fallback : it->second;
}

void save_settings(const SettingsMap& settings) {
    const std::filesystem::path path = settings_file_path();
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::string text;
    for (const auto& [key, value] : settings) text += key + '=' + value + '\n';
    write_file_atomically(path, text);
}

int32_t read_setting_int(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at INT32_MAX + 1 keeps value * 10 within 64 bits and lets "-2147483648" come out
        // exact after negation. For example "99999999999" stops at 2147483648, which the final
        // clamp turns into INT32_MAX.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    }
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void apply_settings(const SettingsMap& settings, UiSettings& ui) {
    ui.sampling_level = std::clamp(
        read_setting_int(setting_or_default(settings, "sampling_level", "4")), 0, 14);
    // Uses the level already clamped above as the upper bound: a level of "20" becomes 14, and
    // then a pass of "16" also becomes 14.
    ui.samples_per_pass_log2 =
        std::clamp(read_setting_int(setting_or_default(settings, "samples_per_pass_log2", "0")), 0,
                   ui.sampling_level);
    ui.tile_size_log2 = std::clamp(
        read_setting_int(setting_or_default(settings, "tile_size_log2", "6")), 4, 8);
    // Any text but "double", an empty value included, selects single precision.
    ui.precision = setting_or_default(settings, "precision", "single") == "double" ? 1 : 0;
    ui.device_name = setting_or_default(settings, "device_name", "");
}

SettingsMap settings_from_ui(const UiSettings& ui) {
    return {
        {"device_name", ui.device_name},
        {"sampling_level", std::to_string(ui.sampling_level)},
        {"samples_per_pass_log2", std::to_string(ui.samples_per_pass_log2)},
        {"tile_size_log2", std::to_string(ui.tile_size_log2)},
        {"precision", ui.precision == 1 ? "double" : "single"},
    };
}
