#pragma once
// The main menu bar, the "UF formulas" download report popup and the layout
// that places the two windows at the first start.

#include <filesystem>
#include <string>

#include <imgui.h>

#include "gui/render_state.h"

// Draws the menu bar and acts on its items. `picture_shown` enables the
// items that need a picture; File > Quit clears `running`.
void draw_main_menu(AppContext& ctx, bool picture_shown, bool& running);

// While a download reports (status not idle): the modal popup with its
// message, and a "Close" button once the download has ended.
void draw_download_popup();

// Where downloaded formulas go: `program_folder` joined with "UF_formulas",
// or the relative "UF_formulas" when the program's folder is unknown ("").
std::filesystem::path formula_download_destination(const std::string& program_folder);

// Position and size of one window.
struct WindowPlace {
    ImVec2 pos;
    ImVec2 size;
};

// The first-run layout in a work area: "Controls" in the left 28 %, "Render"
// in the rest.
struct FirstRunLayout {
    WindowPlace controls;
    WindowPlace render;
};
FirstRunLayout first_run_layout(ImVec2 work_pos, ImVec2 work_size);

// Windows float rather than dock (this Dear ImGui has no docking), so without
// a layout file the two windows are placed once, in the second frame, when
// both exist and the main viewport's work area already excludes the menu
// and status bars. `frame` counts frames from 0. Call before the windows are
// drawn.
void place_first_run_layout(int frame, bool has_layout_file);
