#include "gui/render_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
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

PaneAxis zoomed_axis(const PaneAxis& axis, float size, float ratio, float cursor, float pane) {
    const float edge = axis.lead - axis.scroll;
    // The picture point under the cursor, or the nearest edge beside it, as
    // far from the picture's edge as the zoom makes it. Whole pixels: Dear
    // ImGui keeps scroll positions on whole pixels.
    const float point = std::clamp(cursor - edge, 0.0f, size);
    const float next_edge = std::round(edge + point - point * ratio);
    PaneAxis next;
    next.lead = std::max(next_edge, 0.0f);
    next.scroll = std::max(-next_edge, 0.0f);
    next.trail = std::max(pane - next_edge - size * ratio, 0.0f);
    return next;
}

namespace {

// Zooms around the cursor while the pane, which starts at `pane_pos` and
// spans `pane_size`, is hovered. Called before the pane begins: its scroll
// position and content size for this very frame follow the zoom, so the
// picture never shows a frame away from the cursor.
void zoom_with_wheel(UiSettings& ui, PictureView& view, ImVec2 pane_pos, ImVec2 pane_size,
                     ImVec2 picture) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseWheel == 0.0f) return;
    const ImVec2 pane_end(pane_pos.x + pane_size.x, pane_pos.y + pane_size.y);
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) ||
        !ImGui::IsMouseHoveringRect(pane_pos, pane_end))
        return;
    const float next = wheel_zoom(ui.zoom, io.MouseWheel);
    const float ratio = next / ui.zoom;
    if (ratio == 1.0f) return;
    const ImVec2 cursor(io.MousePos.x - pane_pos.x, io.MousePos.y - pane_pos.y);
    view.x = zoomed_axis(view.x, picture.x * ui.zoom, ratio, cursor.x, pane_size.x);
    view.y = zoomed_axis(view.y, picture.y * ui.zoom, ratio, cursor.y, pane_size.y);
    // Without space around it, the picture covers the pane: that is the
    // centred place too.
    view.centred = view.x.lead == 0.0f && view.x.trail == 0.0f && view.y.lead == 0.0f &&
                   view.y.trail == 0.0f;
    ImGui::SetNextWindowScroll(ImVec2(view.x.scroll, view.y.scroll));
    ui.zoom = next;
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

void draw_picture_pane(UiSettings& ui, PictureView& view, unsigned int texture, int texture_width,
                       int texture_height) {
    ImGui::Text("Zoom %s   (wheel=zoom, drag=pan)", zoom_label(ui.zoom).c_str());
    ImGui::SameLine();
    if (ImGui::SmallButton("1:1")) {
        ui.zoom = 1.0f;
        ui.reset_scroll = true;
    }
    const ImVec2 picture(static_cast<float>(texture_width), static_cast<float>(texture_height));
    const ImVec2 pane_pos = ImGui::GetCursorScreenPos();
    if (ui.reset_scroll) {
        view = PictureView{};
        ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
        ui.reset_scroll = false;
    } else {
        zoom_with_wheel(ui, view, pane_pos, ImGui::GetContentRegionAvail(), picture);
    }
    const ImVec2 size(picture.x * ui.zoom, picture.y * ui.zoom);
    // The scroll range of this very frame, so that a zoom's scroll position is
    // not cut to the range of the zoom before. Centred, the picture spans the
    // whole range or sits inside a pane without one.
    ImVec2 content = size;
    if (!view.centred)
        content = ImVec2(view.x.lead + size.x + view.x.trail, view.y.lead + size.y + view.y.trail);
    ImGui::SetNextWindowContentSize(content);
    // The wheel only zooms: the pane must not scroll with it as well.
    ImGui::BeginChild("ImgPane", ImVec2(0, 0), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove |
                          ImGuiWindowFlags_NoScrollWithMouse);
    if (view.centred) {
        const ImVec2 available = ImGui::GetContentRegionAvail();
        view.x.lead = view.x.trail = std::max((available.x - size.x) / 2, 0.0f);
        view.y.lead = view.y.trail = std::max((available.y - size.y) / 2, 0.0f);
    }
    view.x.scroll = ImGui::GetScrollX();
    view.y.scroll = ImGui::GetScrollY();
    ImGui::SetCursorPos(ImVec2(view.x.lead, view.y.lead));
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)), size,
                 ImVec2(0, 0), ImVec2(1, 1), ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
    pan_with_drag();
    ImGui::EndChild();
}

}  // namespace

void draw_render_window(UiSettings& ui, PictureView& view, unsigned int texture,
                        int texture_width, int texture_height, float font_size) {
    ImGui::SetNextWindowSize(ImVec2(56 * font_size, 50 * font_size), ImGuiCond_FirstUseEver);
    // Everything that scrolls lies in the picture pane, which the wheel zooms.
    ImGui::Begin("Render", nullptr, ImGuiWindowFlags_NoScrollWithMouse);
    if (texture_width > 0 && texture_height > 0)
        draw_picture_pane(ui, view, texture, texture_width, texture_height);
    else
        ImGui::TextDisabled("No scene loaded. Drop a .upr file or use File > Open.");
    ImGui::End();
}
