#pragma once
// The "Render" window: the last uploaded picture with wheel zoom anchored at
// the cursor and drag panning.

#include <string>

#include "gui/render_state.h"

// Wheel zoom steps are powers of two from 1/16 to 16.
constexpr float min_zoom = 0.0625f;
constexpr float max_zoom = 16.0f;

// "4:1" for a zoom of 4, "1:4" for 0.25 (rounded to whole numbers).
std::string zoom_label(float zoom);

// The zoom after one wheel movement: doubled for a positive `wheel`, halved
// for a negative one (its size does not matter), kept within 1/16 to 16.
float wheel_zoom(float zoom, float wheel);

// The scroll position that keeps the picture point under the cursor in place
// when the picture grows by `ratio`; `cursor_offset` is the cursor's distance
// from the pane's edge along the same axis.
float anchored_scroll(float scroll, float ratio, float cursor_offset);

// Draws the window. `texture` holds a picture of texture_width x
// texture_height pixels, or nothing yet when either is 0. `font_size` sizes
// the window on first use.
void draw_render_window(UiSettings& ui, unsigned int texture, int texture_width,
                        int texture_height, float font_size);
