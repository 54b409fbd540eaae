#pragma once
// Where the "Controls" and "Render" windows stand in the main window. They
// float rather than dock (this Dear ImGui has no docking): at the first
// start, without a layout file, Controls takes the left 28 % of the work area
// and Render the rest, and whenever the main window's size changes both keep
// their share of it, wherever the user has put them.

#include <imgui.h>

// Position and size of a window, or of the work area, in screen pixels.
struct WindowPlace {
    ImVec2 pos;
    ImVec2 size;
};

// A window's edges as shares of the work area: 0 at the area's left or top
// edge, 1 at its right or bottom edge.
struct WindowShare {
    ImVec2 min;
    ImVec2 max;
};

// The share of the work area's width that Controls takes at the first start.
constexpr float first_run_controls_share = 0.28f;

// The first-run layout in a work area: "Controls" in the left 28 %, "Render"
// in the rest.
struct FirstRunLayout {
    WindowPlace controls;
    WindowPlace render;
};
FirstRunLayout first_run_layout(ImVec2 work_pos, ImVec2 work_size);

// The share of `work` that `place` covers.
WindowShare share_of(const WindowPlace& place, const WindowPlace& work);

// The place that covers `share` of `work`, its edges on whole pixels (so
// windows that touch keep touching), then moved and cut to lie inside the
// area as far as its size allows.
WindowPlace place_of(const WindowShare& share, const WindowPlace& work);

// A window that follows the main window's size.
struct FollowedWindow {
    const char* name;
    WindowShare share;   // its share of the work area
    WindowPlace placed;  // where the layout put it last; elsewhere, the user moved or sized it
};

// What the layout keeps from frame to frame.
struct WindowLayout {
    FollowedWindow controls{"Controls", {}, {}};
    FollowedWindow render{"Render", {}, {}};
    bool begun = false;   // the first frame has been laid out
    bool fitted = false;  // the windows have been fitted to a work area, in this run or the last
    WindowPlace work;     // that work area
};

// Keeps `layout`'s work area in Dear ImGui's layout file beside the windows'
// places, so that at the next start the windows keep their share of the main
// window, whatever its size then. Call once after creating the Dear ImGui
// context and before its first frame; `layout` must outlive the context.
void keep_work_area_in_layout_file(WindowLayout& layout);

// Once per frame, after the menu bar and before the two windows. In the
// first frame without a layout file, the windows are made at their first-run
// places, side by side; after that, whenever the work area changes, each
// keeps its share of it (its own share, if the user moved or sized it), kept
// inside the area as far as it fits. Windows restored from a layout file
// follow from the work area saved with them, in the second frame.
void lay_out_windows(WindowLayout& layout, bool has_layout_file);
