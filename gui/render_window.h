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

// One axis of the picture's place in its pane, in screen pixels: the empty
// space laid out before and after the picture, and the pane's scroll
// position. The picture's edge lies `lead - scroll` from the pane's edge.
// `zoomed`: the picture is longer than the pane, and lead and trail are what
// a wheel zoom needed to keep the point under the cursor in place; otherwise
// they follow the pane's length.
struct PaneAxis {
    float lead = 0.0f;
    float trail = 0.0f;
    float scroll = 0.0f;
    bool zoomed = false;
};

// Where the picture sits in the pane, kept from frame to frame.
struct PictureView {
    PaneAxis x;
    PaneAxis y;
};

// `axis` after the picture, `size` pixels long on it, grows by `ratio` while
// the cursor stands `cursor` pixels from the pane's edge in a pane `pane`
// pixels long. The picture point under the cursor stays under it, to the
// whole pixel; with the cursor beside the picture, its nearest edge does.
PaneAxis zoomed_axis(const PaneAxis& axis, float size, float ratio, float cursor, float pane);

// `axis` in a frame whose pane is `pane` pixels long, for a picture `size`
// pixels long. A picture that fits is centred, on whole pixels, and does not
// scroll; a longer one keeps the space that a wheel zoom gave it, and
// otherwise starts at the pane's edge.
PaneAxis placed_axis(const PaneAxis& axis, float size, float pane);

// Draws the window. `texture` holds a picture of texture_width x
// texture_height pixels, or nothing yet when either is 0. `font_size` sizes
// the window on first use.
void draw_render_window(UiSettings& ui, PictureView& view, unsigned int texture,
                        int texture_width, int texture_height, float font_size);
