#pragma once
// The "Controls" window: render options (restart on change), imaging options
// (live), restart, PNG export, the error box and the warnings of the opened
// scene.

#include <string>
#include <vector>

#include "gui/render_state.h"

// What the user asked for in this frame; the main loop acts on it.
struct ControlsResult {
    bool restart = false;          // a render option changed or "Restart (F5)" was pressed
    bool imaging_changed = false;  // exposure or contrast changed
    bool save_png = false;         // "Save PNG..." was pressed
};

// Draws the window once (main thread). Changing the sampling level moves the
// running render's target at once, without a restart.
ControlsResult draw_controls_panel(RenderState& state, UiSettings& ui,
                                   const std::vector<std::string>& device_names, float font_size);

// The width the Controls window needs (with a vertical scroll bar) so that
// its headings and every device name can be read in full; its labels stand
// above the controls and are narrower. Call within a frame: it measures
// with the current font and style.
float controls_panel_min_width(const std::vector<std::string>& device_names);

// The slider's EV for a linear gain: log2 of the gain, taken at 0.000001 at
// least so that a zero or negative gain stays finite.
float exposure_to_ev(float exposure);

// The linear gain stored for an EV.
float ev_to_exposure(float ev);
