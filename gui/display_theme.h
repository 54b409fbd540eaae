#pragma once
// The interface follows the DPI of the display that shows the window: one
// scale factor sizes the font and every size of the Dear ImGui style, which
// carries a fixed dark theme with magenta accents.

#include <string>
#include <vector>

struct SDL_Window;

// The window's display scale, 0.75 to 4; 1.0 when the DPI cannot be read.
float display_scale(SDL_Window* window);

// The scale for a horizontal DPI: DPI / 96 limited to 0.75..4, and 1.0 for a
// DPI outside 36..600.
float scale_for_dpi(float dpi);

// Pixel size of the interface font: 17 x scale, at least 10.
float ui_font_size(float scale);

// Replaces the fonts of the current ImGui context's atlas by the interface
// font at the scale and builds the atlas. A renderer that had uploaded the
// atlas must create its font texture again.
void rebuild_ui_fonts(float scale);

// The first usable file of the fixed list of sans-serif fonts, or "".
std::string find_ui_font();

// The first of `candidates` that can be read and starts like a TrueType or
// OpenType font, or "". An unreadable or foreign file would make Dear ImGui
// fail an assertion, so it is passed over.
std::string first_usable_font(const std::vector<std::string>& candidates);

// Resets the current ImGui style and applies the theme at the scale; applying
// it again with the same scale gives the same style.
void apply_ui_theme(float scale);
