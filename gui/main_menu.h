#pragma once
// The main menu bar and the "UF formulas" download report popup.

#include <filesystem>
#include <string>

#include "gui/render_state.h"

// The file dialogs that the menu asks for in a frame.
struct MenuDialogs {
    bool open_scene = false;  // File > Open
    bool save_png = false;    // File > Save PNG
};

// Draws the menu bar and acts on its items, except the file dialogs, which
// it returns. `picture_shown` enables the items that need a picture; File >
// Quit clears `running`.
MenuDialogs draw_main_menu(AppContext& ctx, bool picture_shown, bool& running);

// While a download reports (status not idle): the modal popup with its
// message, and a "Close" button once the download has ended.
void draw_download_popup();

// Where downloaded formulas go: `program_folder` joined with "UF_formulas",
// or the relative "UF_formulas" when the program's folder is unknown ("").
std::filesystem::path formula_download_destination(const std::string& program_folder);
