#include "gui/controls_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "gui/render_worker.h"

namespace {

bool draw_device_combo(UiSettings& ui, const std::vector<std::string>& device_names) {
    bool chosen = false;
    const char* preview = ui.device_name.empty() ? "(auto)" : ui.device_name.c_str();
    if (ImGui::BeginCombo("Device", preview)) {
        // Choosing the item already selected restarts too: the way to retry a
        // device after a failure.
        if (ImGui::Selectable("(auto)", ui.device_name.empty())) {
            ui.device_name.clear();
            chosen = true;
        }
        for (size_t i = 0; i < device_names.size(); ++i) {
            const std::string& name = device_names[i];
            ImGui::PushID(static_cast<int>(i));  // two devices may share a name
            if (ImGui::Selectable(name.c_str(), name == ui.device_name)) {
                ui.device_name = name;
                chosen = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return chosen;
}

// The render options; true when one changed that needs a restart.
bool draw_render_options(RenderState& state, UiSettings& ui,
                         const std::vector<std::string>& device_names) {
    bool restart = false;
    ImGui::TextUnformatted("Rendering (restart on change)");
    restart |= draw_device_combo(ui, device_names);
    if (ImGui::InputInt("Width", &ui.width, 1, 64)) {
        ui.width = std::max(ui.width, 16);
        restart = true;
    }
    if (ImGui::InputInt("Height", &ui.height, 1, 64)) {
        ui.height = std::max(ui.height, 16);
        restart = true;
    }
    if (ImGui::SliderInt("Sampling Lvl (log2)", &ui.sampling_level, 0, 14, "%d")) {
        ui.samples_per_pass_log2 = std::min(ui.samples_per_pass_log2, ui.sampling_level);
        set_sampling_level(state, ui.sampling_level);
    }
    if (ImGui::SliderInt("Samples/pass (log2)", &ui.samples_per_pass_log2, 0, ui.sampling_level,
                         "%d")) {
        ui.samples_per_pass_log2 = std::min(ui.samples_per_pass_log2, ui.sampling_level);
        restart = true;
    }
    restart |= ImGui::SliderInt("Tile size (log2)", &ui.tile_size_log2, 4, 8, "%d");
    const char* precisions[] = {"Single (fp32)", "Double (fp64)"};
    int precision_item = ui.precision == 1 ? 1 : 0;
    if (ImGui::Combo("Precision", &precision_item, precisions, 2)) {
        ui.precision = precision_item;
        restart = true;
    }
    if (ImGui::Button("Restart (F5)") && state.scene_loaded) restart = true;
    return restart;
}

void draw_imaging_options(UiSettings& ui, ControlsResult& result) {
    ImGui::TextUnformatted("Imaging (live, no restart)");
    float ev = exposure_to_ev(ui.exposure);
    if (ImGui::SliderFloat("Exposure (EV)", &ev, -3.0f, 3.0f, "%.3f")) {
        ui.exposure = ev_to_exposure(ev);
        result.imaging_changed = true;
    }
    result.imaging_changed |= ImGui::SliderFloat("Contrast", &ui.contrast, 0.0f, 3.0f, "%.3f");
    if (ImGui::Button("Reset imaging")) {
        ui.exposure = 1.0f;
        ui.contrast = 1.0f;
        result.imaging_changed = true;
    }
    ImGui::SameLine();
    result.save_png = ImGui::Button("Save PNG...");
}

void draw_error_box(RenderState& state) {
    ImGui::Separator();
    std::lock_guard<std::mutex> lock(state.error_mutex);
    // Build logs run to many long lines: wrap them at the window's edge.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "Error: %s", state.error_message.c_str());
    ImGui::PopTextWrapPos();
    if (ImGui::Button("Dismiss")) state.error_flag = false;
}

}  // namespace

float exposure_to_ev(float exposure) {
    return std::log2(std::max(exposure, 0.000001f));
}

float ev_to_exposure(float ev) {
    return std::pow(2.0f, ev);
}

ControlsResult draw_controls_panel(RenderState& state, UiSettings& ui,
                                   const std::vector<std::string>& device_names, float font_size) {
    ControlsResult result;
    ImGui::SetNextWindowSize(ImVec2(24.0f * font_size, 32.0f * font_size), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Controls")) {
        result.restart = draw_render_options(state, ui, device_names);
        ImGui::Separator();
        draw_imaging_options(ui, result);
        if (state.error_flag) draw_error_box(state);
    }
    ImGui::End();
    return result;
}
