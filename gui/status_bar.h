#pragma once
// The status bar along the bottom of the main window: samples done, progress
// to the next power of two, time to it, rate and elapsed time.

#include <cstdint>
#include <string>

#include "gui/render_state.h"

struct ImGuiViewport;

// What the status bar shows, computed from one reading of the render state.
struct StatusFigures {
    int32_t done = 0;
    int32_t target = 1;
    float fraction = 0.0f;       // progress within the current power-of-two interval
    std::string label;           // "-> SL <next level>" while rendering, else "done"
    double elapsed_s = 0.0;      // frozen at the last pass once the target is reached
    double next_in_s = 0.0;      // estimated time to the next power of two; 0 when none
    bool next_known = false;     // 0 < done < target: "next in" is shown
};

// `now_ns`, `start_ns` and `last_pass_ns` are steady-clock nanoseconds.
StatusFigures status_figures(int32_t done, int32_t target, int64_t now_ns, int64_t start_ns,
                             int64_t last_pass_ns);

// Draws the bar at the bottom of `viewport` (the main viewport). Main thread.
void draw_status_bar(const RenderState& state, float font_size, ImGuiViewport* viewport);
