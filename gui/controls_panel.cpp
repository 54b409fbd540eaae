#include "gui/controls_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "gui/render_worker.h"

namespace {

// The two headings, the panel's widest texts besides the device names.
const char* const render_heading = "Rendering (restart on change)";
const char* const imaging_heading = "Imaging (live, no restart)";

// Puts `label` on a line of its own above a control that spans the window's
// width, so that neither the label nor the control's text is cut off in a
// narrow Controls window. Returns the control's id, which shows no label.
std::string label_above(const char* label) {
    ImGui::TextUnformatted(label);
    ImGui::SetNextItemWidth(-FLT_MIN);
    return std::string("##") + label;
}

bool draw_device_combo(UiSettings& ui, const std::vector<std::string>& device_names) {
    bool chosen = false;
    const char* preview = ui.device_name.empty() ? "(auto)" : ui.device_name.c_str();
    if (ImGui::BeginCombo(label_above("Device").c_str(), preview)) {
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

// A picture size counts once it is committed (Enter, leaving the field, or a
// step button): a number on its way to another, such as the 8 of 80, restarts
// nothing. A committed size below 16 becomes 16. True when the committed size
// differs from the one before the edit.
bool draw_size_field(const char* label, int32_t& size) {
    const int32_t shown = size;
    ImGui::InputInt(label_above(label).c_str(), &size, 1, 64);
    // The size before the edit is kept with the window, under the label's id
    // (the field's own id is the hidden one).
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID before = ImGui::GetID(label);
    if (ImGui::IsItemActivated()) storage->SetInt(before, shown);
    if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
    size = std::max(size, 16);
    return size != storage->GetInt(before, size);
}

// The render options; true when one changed that needs a restart.
bool draw_render_options(RenderState& state, UiSettings& ui,
                         const std::vector<std::string>& device_names) {
    bool restart = false;
    ImGui::TextUnformatted(render_heading);
    restart |= draw_device_combo(ui, device_names);
    restart |= draw_size_field("Width", ui.width);
    restart |= draw_size_field("Height", ui.height);
    if (ImGui::SliderInt(label_above("Sampling Lvl (log2)").c_str(), &ui.sampling_level, 0, 14,
                         "%d")) {
        ui.samples_per_pass_log2 = std::min(ui.samples_per_pass_log2, ui.sampling_level);
        set_sampling_level(state, ui.sampling_level);
    }
    if (ImGui::SliderInt(label_above("Samples/pass (log2)").c_str(), &ui.samples_per_pass_log2, 0,
                         ui.sampling_level, "%d")) {
        ui.samples_per_pass_log2 = std::min(ui.samples_per_pass_log2, ui.sampling_level);
        restart = true;
    }
    restart |=
        ImGui::SliderInt(label_above("Tile size (log2)").c_str(), &ui.tile_size_log2, 4, 8, "%d");
    const char* precisions[] = {"Single (fp32)", "Double (fp64)"};
    int precision_item = ui.precision == 1 ? 1 : 0;
    if (ImGui::Combo(label_above("Precision").c_str(), &precision_item, precisions, 2)) {
        ui.precision = precision_item;
        restart = true;
    }
    if (ImGui::Button("Restart (F5)") && state.scene_loaded) restart = true;
    return restart;
}

void draw_imaging_options(UiSettings& ui, ControlsResult& result) {
    ImGui::TextUnformatted(imaging_heading);
    float ev = exposure_to_ev(ui.exposure);
    if (ImGui::SliderFloat(label_above("Exposure (EV)").c_str(), &ev, -3.0f, 3.0f, "%.3f")) {
        ui.exposure = ev_to_exposure(ev);
        result.imaging_changed = true;
    }
    result.imaging_changed |=
        ImGui::SliderFloat(label_above("Contrast").c_str(), &ui.contrast, 0.0f, 3.0f, "%.3f");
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

// What loading the opened scene passed over, as the command-line program
// prints it, until another scene is opened.
void draw_scene_warnings(const std::vector<std::string>& warnings) {
    ImGui::Separator();
    ImGui::PushTextWrapPos(0.0f);
    for (const std::string& warning : warnings) {
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "Warning: %s", warning.c_str());
    }
    ImGui::PopTextWrapPos();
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
        if (!ui.scene_warnings.empty()) draw_scene_warnings(ui.scene_warnings);
    }
    ImGui::End();
    return result;
}

float controls_panel_min_width(const std::vector<std::string>& device_names) {
    const ImGuiStyle& style = ImGui::GetStyle();
    float widest = std::max(ImGui::CalcTextSize(render_heading).x,
                            ImGui::CalcTextSize(imaging_heading).x);
    // A combo shows its text between the frame's padding and its arrow button.
    const float combo_extra = style.FramePadding.x * 2.0f + ImGui::GetFrameHeight();
    widest = std::max(widest, ImGui::CalcTextSize("(auto)").x + combo_extra);
    for (const std::string& name : device_names)
        widest = std::max(widest, ImGui::CalcTextSize(name.c_str()).x + combo_extra);
    // The panel may scroll when the window is short.
    return widest + style.WindowPadding.x * 2.0f + style.ScrollbarSize +
           style.WindowBorderSize * 2.0f;
}
