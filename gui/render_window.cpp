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
    next.zoomed = size * ratio > pane;
    return next;
}

PaneAxis placed_axis(const PaneAxis& axis, float size, float pane) {
    if (size <= pane) {
        PaneAxis centred;
        centred.lead = std::floor((pane - size) / 2);
        centred.trail = pane - size - centred.lead;
        return centred;
    }
    if (axis.zoomed) return axis;
    PaneAxis from_edge;
    from_edge.scroll = axis.scroll;
    return from_edge;
}

namespace {

// The inside of a pane `outer` large once it shows a picture `size` large:
// a picture taller than the pane brings a vertical scroll bar, and one wider
// than what is left of the pane's width a horizontal one, as Dear ImGui
// decides them.
ImVec2 inner_pane_size(ImVec2 outer, ImVec2 size) {
    const float bar = ImGui::GetStyle().ScrollbarSize;
    const float width = size.y > outer.y ? outer.x - bar : outer.x;
    const float height = size.x > width ? outer.y - bar : outer.y;
    return ImVec2(width, height);
}

// The picture, `size` large, placed in a pane `outer` large.
void place_picture(PictureView& view, ImVec2 outer, ImVec2 size) {
    const ImVec2 pane = inner_pane_size(outer, size);
    view.x = placed_axis(view.x, size.x, pane.x);
    view.y = placed_axis(view.y, size.y, pane.y);
}

// Zooms around the cursor while the pane, which starts at `pane_pos` and
// spans `pane_size`, is hovered; true when it did. Called before the pane
// begins: its scroll position and content size for this very frame follow
// the zoom, so the picture never shows a frame away from the cursor.
bool zoom_with_wheel(UiSettings& ui, PictureView& view, ImVec2 pane_pos, ImVec2 pane_size,
                     ImVec2 picture) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseWheel == 0.0f) return false;
    const ImVec2 pane_end(pane_pos.x + pane_size.x, pane_pos.y + pane_size.y);
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) ||
        !ImGui::IsMouseHoveringRect(pane_pos, pane_end))
        return false;
    const float next = wheel_zoom(ui.zoom, io.MouseWheel);
    const float ratio = next / ui.zoom;
    if (ratio == 1.0f) return false;
    const ImVec2 cursor(io.MousePos.x - pane_pos.x, io.MousePos.y - pane_pos.y);
    const ImVec2 pane = inner_pane_size(pane_size, ImVec2(picture.x * next, picture.y * next));
    view.x = zoomed_axis(view.x, picture.x * ui.zoom, ratio, cursor.x, pane.x);
    view.y = zoomed_axis(view.y, picture.y * ui.zoom, ratio, cursor.y, pane.y);
    ui.zoom = next;
    return true;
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
    const ImVec2 outer = ImGui::GetContentRegionAvail();
    bool moved = false;
    if (ui.reset_scroll) {
        view = PictureView{};
        ui.reset_scroll = false;
        moved = true;
    } else {
        moved = zoom_with_wheel(ui, view, pane_pos, outer, picture);
    }
    const ImVec2 size(picture.x * ui.zoom, picture.y * ui.zoom);
    // A picture that fits is centred, unscrolled, after a zoom too.
    place_picture(view, outer, size);
    if (moved) ImGui::SetNextWindowScroll(ImVec2(view.x.scroll, view.y.scroll));
    // The scroll range of this very frame, so that a zoom's scroll position is
    // not cut to the range of the zoom before. A picture that fits or starts
    // at the pane's edge spans the whole range.
    const ImVec2 content(view.x.zoomed ? view.x.lead + size.x + view.x.trail : size.x,
                         view.y.zoomed ? view.y.lead + size.y + view.y.trail : size.y);
    ImGui::SetNextWindowContentSize(content);
    // The wheel only zooms: the pane must not scroll with it as well.
    ImGui::BeginChild("ImgPane", ImVec2(0, 0), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoMove |
                          ImGuiWindowFlags_NoScrollWithMouse);
    // Centred on the pane's inside as Dear ImGui laid it out, scroll bars
    // taken off.
    const ImVec2 inner = ImGui::GetCurrentWindow()->InnerRect.GetSize();
    view.x = placed_axis(view.x, size.x, inner.x);
    view.y = placed_axis(view.y, size.y, inner.y);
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
