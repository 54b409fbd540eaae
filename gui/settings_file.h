#pragma once
// The five render settings that the desktop program remembers between runs,
// kept as key=value lines in $XDG_CONFIG_HOME/lumarin/settings.conf (or
// $HOME/.config/lumarin/settings.conf).

#include <map>
#include <string>

#include "gui/render_state.h"

using SettingsMap = std::map<std::string, std::string>;

// The settings file's path, decided anew at every call; "" when neither
// XDG_CONFIG_HOME nor HOME is set to a non-empty value.
std::string settings_file_path();

// Every key=value line of the file (the key is the text before the first
// '=', the value the rest, both as written; the last line of a key wins).
// Empty when there is no file or it cannot be read.
SettingsMap load_settings();

// The value of `key` when present (even when empty), else `fallback`.
std::string setting_or_default(const SettingsMap& settings, const std::string& key,
                               const std::string& fallback);

// Rewrites the file with one key=value line per entry in key order. Creates
// the folder when needed. The old file is replaced only by a complete new
// one; any failure leaves it as it was, silently.
void save_settings(const SettingsMap& settings);

// Applies the five keys to `ui`, numbers limited to the ranges the controls
// offer (sampling level 0..14, samples per pass 0..sampling level, tile size
// 4..8).
void apply_settings(const SettingsMap& settings, UiSettings& ui);

// The five keys with their texts for the current controls.
SettingsMap settings_from_ui(const UiSettings& ui);

// A decimal integer read the way atol reads it: leading white space, an
// optional sign, digits up to the first other character, 0 without digits.
// Values beyond the 32-bit range saturate.
int32_t read_setting_int(const std::string& text);
