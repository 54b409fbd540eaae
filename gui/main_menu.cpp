/*
 * Draws the menu bar each frame and the modal popup that reports the formula download. Menu items
 * act at once, except Open and Save, which go back to the caller as MenuDialogs. The download item
 * starts the thread. The popup then follows download_status and download_message, and it returns
 * the status to idle when closed.
 */
#include "gui/main_menu.h"

#include <imgui.h>

#include "gui/formula_downloader.h"
#include "gui/render_worker.h"
#include "scene/program_folder.h"

namespace {

// The same string is the popup's ID in IsPopupOpen, OpenPopup and BeginPopupModal, so all three
// must agree.
const char* const download_popup = "UF formulas";

MenuDialogs draw_file_menu(bool picture_shown, bool& running) {
    MenuDialogs dialogs;
    // Dear ImGui needs EndMenu only after BeginMenu returned true, hence the early return.
    if (!ImGui::BeginMenu("File")) return dialogs;
    dialogs.open_scene = ImGui::MenuItem("Open .upr...", "Ctrl+O");
    dialogs.save_png = ImGui::MenuItem("Save PNG...", "Ctrl+S", false, picture_shown);
    ImGui::Separator();
    // Disabled while a download runs, which keeps start_formula_download's one-at-a-time rule.
    if (ImGui::MenuItem("Download UF formulas...", nullptr, false,
                        download_status.load() != DownloadBusy))
        start_formula_download(formula_download_destination(program_folder()));
    ImGui::Separator();
    if (ImGui::MenuItem("Quit", "Alt+F4")) running = false;
    ImGui::EndMenu();
    return dialogs;
}

void draw_view_menu(AppContext& ctx, bool picture_shown) {
    if (!ImGui::BeginMenu("View")) return;
    if (ImGui::MenuItem("Zoom 1:1", "Ctrl+0", false, picture_shown)) {
        ctx.ui.zoom = 1.0f;
        ctx.ui.reset_scroll = true;
    }
    if (ImGui::MenuItem("Restart render", "F5", false, ctx.render_state.scene_loaded.load()))
        request_restart(ctx.render_state, ctx.ui);
    ImGui::EndMenu();
}

void draw_help_menu() {
    if (!ImGui::BeginMenu("Help")) return;
    ImGui::MenuItem("Lumarin - UltraFractal renderer", nullptr, false, false);
    ImGui::MenuItem("drag=pan   wheel=zoom   F5=restart", nullptr, false, false);
    ImGui::EndMenu();
}

}  // namespace

MenuDialogs draw_main_menu(AppContext& ctx, bool picture_shown, bool& running) {
    if (!ImGui::BeginMainMenuBar()) return MenuDialogs{};
    const MenuDialogs dialogs = draw_file_menu(picture_shown, running);
    draw_view_menu(ctx, picture_shown);
    draw_help_menu();
    ImGui::EndMainMenuBar();
    return dialogs;
}

void draw_download_popup() {
    // Read once, so that the text, the busy note and the Close button below all follow the same
    // status.
    const int status = download_status.load();
    if (status == DownloadIdle) return;
    if (!ImGui::IsPopupOpen(download_popup)) ImGui::OpenPopup(download_popup);
    if (!ImGui::BeginPopupModal(download_popup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    std::string message;
    {
        std::lock_guard<std::mutex> lock(download_mutex);
        message = download_message;
    }
    ImGui::TextUnformatted(message.c_str());
    ImGui::Spacing();
    if (status == DownloadBusy) {
        ImGui::TextDisabled("(network fetch in progress)");
    } else if (ImGui::Button("Close", ImVec2(120, 0))) {
        // Back to idle, so the next frame returns at the top and the popup is not reopened.
        download_status.store(DownloadIdle);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

std::filesystem::path formula_download_destination(const std::string& program_folder) {
    return std::filesystem::path(program_folder) / "UF_formulas";
}
