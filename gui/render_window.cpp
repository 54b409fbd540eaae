#include "gui/render_window.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

std::string zoom_label(float zoom) {
    char label[16];
    if (zoom >= 1.0f)
        std::snprintf(label, sizeof(label), "%d:1", static_cast<int>(zoom + 0.5f));
    else
        std::snprintf(label, sizeof(label), "1:%d", static_cast<int>(1.0f / zoom + 0.5f));
    return label;
}

float wheel_zoom(float zoom, float wheel) {
    float next = zoom;
    if (wheel > 0.0f) next = zoom * 2.0f;
    if (wheel < 0.0f) next = zoom * 0.5f;
    return std::clamp(next, min_zoom, max_zoom);
}

float anchored_scroll(float scroll, float ratio, float cursor_offset) {
    return ratio * scroll + (ratio - 1.0f) * cursor_offset;
}

namespace {

// Zooms around the cursor while the pane (the current window) is hovered.
// Scroll positions set here take effect when the pane is laid out next frame.
void zoom_with_wheel(UiSettings& ui) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!ImGui::IsWindowHovered() || io.MouseWheel == 0.0f) return;
    const float next = wheel_zoom(ui.zoom, io.MouseWheel);
    const float ratio = next / ui.zoom;
    if (ratio != 1.0f) {
        const ImVec2 pane = ImGui::GetWindowPos();
        ImGui::SetScrollX(anchored_scroll(ImGui::GetScrollX(), ratio, io.MousePos.x - pane.x));
        ImGui::SetScrollY(anchored_scroll(ImGui::GetScrollY(), ratio, io.MousePos.y - pane.y));
        ui.zoom = next;
    }
}

// Drags the picture with the left or middle button (any held button counts).
void pan_with_drag() {
    if (!ImGui::IsItemHovered()) return;
    if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f) &&
        !ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f))
        return;
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    ImGui::SetScrollX(ImGui::GetScrollX() - delta.x);
    ImGui::SetScrollY(ImGui::GetScrollY() - delta.y);
}

void draw_picture_pane(UiSettings& ui, unsigned int texture, int texture_width, int texture_height) {
    ImGui::Text("Zoom %s   (wheel=zoom, drag=pan)", zoom_label(ui.zoom).c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("1:1")) {
        ui.zoom = 1.0f;
        ui.reset_scroll = true;
    }
    ImGui::BeginChild("ImgPane", ImVec2(0, 0), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove);
    zoom_with_wheel(ui);
    if (ui.reset_scroll) {
        ImGui::SetScrollX(0.0f);
        ImGui::SetScrollY(0.0f);
        ui.reset_scroll = false;
    }
    // A picture smaller than the pane is centred; a larger one scrolls.
    const ImVec2 size(texture_width * ui.zoom, texture_height * ui.zoom);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    if (available.x > size.x) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available.x - size.x) / 2);
    if (available.y > size.y) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (available.y - size.y) / 2);
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), size,
                 ImVec2(0, 0), ImVec2(1, 1), ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
    pan_with_drag();
    ImGui::EndChild();
}

}  // namespace

void draw_render_window(UiSettings& ui, unsigned int texture, int texture_width,
                        int texture_height, float font_size) {
    ImGui::SetNextWindowSize(ImVec2(56 * font_size, 50 * font_size), ImGuiCond_FirstUseEver);
    ImGui::Begin("Render");
    if (texture_width > 0 && texture_height > 0)
        draw_picture_pane(ui, texture, texture_width, texture_height);
    else
        ImGui::TextDisabled("No scene loaded. Drop a .upr file or use File > Open.");
    ImGui::End();
}
