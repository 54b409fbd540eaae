#include "gui/window_layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const WindowShare first_run_controls{ImVec2(0.0f, 0.0f), ImVec2(first_run_controls_share, 1.0f)};
const WindowShare first_run_render{ImVec2(first_run_controls_share, 0.0f), ImVec2(1.0f, 1.0f)};

// One axis of place_of.
void place_axis(float min_share, float max_share, float start, float length, float& pos,
                float& size) {
    const float low = std::round(start + min_share * length);
    const float high = std::round(start + max_share * length);
    const float first = std::ceil(start);
    const float last = std::max(std::floor(start + length), first);
    size = std::min(high - low, last - first);
    pos = std::clamp(low, first, last - size);
}

bool same_place(const WindowPlace& a, const WindowPlace& b) {
    return a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.size.x == b.size.x && a.size.y == b.size.y;
}

// The main viewport's area between the menu bar and the status bar. The
// status bar is drawn after the windows, so it counts from the second frame
// on; in the first, the area still reaches down to the bottom.
WindowPlace work_area() {
    const ImGuiViewportP* viewport = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport());
    const float top = std::max(viewport->WorkPos.y, viewport->GetBuildWorkRect().Min.y);
    const float bottom = viewport->WorkPos.y + viewport->WorkSize.y;
    return {ImVec2(viewport->WorkPos.x, top), ImVec2(viewport->WorkSize.x, bottom - top)};
}

// A window does not exist before its first Begin, so its first-run place
// goes where a layout file's would: into the settings that Begin makes the
// window from.
void make_window_at(const FollowedWindow& window) {
    ImGuiWindowSettings* settings = ImGui::FindWindowSettings(ImHashStr(window.name));
    if (settings == nullptr) settings = ImGui::CreateNewWindowSettings(window.name);
    settings->Pos = ImVec2ih(window.placed.pos);
    settings->Size = ImVec2ih(window.placed.size);
    settings->Collapsed = false;
}

// Moves and sizes `followed` from `before` to `work`.
void follow(FollowedWindow& followed, const WindowPlace& before, const WindowPlace& work) {
    ImGuiWindow* window = ImGui::FindWindowByName(followed.name);
    if (window == nullptr) return;
    const WindowPlace now{window->Pos, window->SizeFull};
    if (!same_place(now, followed.placed)) followed.share = share_of(now, before);
    followed.placed = place_of(followed.share, work);
    ImGui::SetWindowPos(window, followed.placed.pos);
    ImGui::SetWindowSize(window, followed.placed.size);
}

// The layout file's "[Lumarin][WorkArea]" entry: the work area that the
// windows were last fitted to, so that the next start scales them from it.
void* open_work_area(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    return std::strcmp(name, "WorkArea") == 0 ? handler->UserData : nullptr;
}

void read_work_area_line(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    WindowLayout& layout = *static_cast<WindowLayout*>(entry);
    float x = 0.0f;
    float y = 0.0f;
    if (std::sscanf(line, "Pos=%f,%f", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y)) {
        layout.work.pos = ImVec2(x, y);
    } else if (std::sscanf(line, "Size=%f,%f", &x, &y) == 2 && std::isfinite(x) &&
               std::isfinite(y) && x >= 1.0f && y >= 1.0f) {
        layout.work.size = ImVec2(x, y);
        layout.fitted = true;
    }
}

void write_work_area(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    const WindowLayout& layout = *static_cast<const WindowLayout*>(handler->UserData);
    if (!layout.fitted) return;
    out->appendf("[Lumarin][WorkArea]\nPos=%g,%g\nSize=%g,%g\n\n", layout.work.pos.x,
                 layout.work.pos.y, layout.work.size.x, layout.work.size.y);
}

}  // namespace

void keep_work_area_in_layout_file(WindowLayout& layout) {
    ImGuiSettingsHandler handler;
    handler.TypeName = "Lumarin";
    handler.TypeHash = ImHashStr("Lumarin");
    handler.ReadOpenFn = open_work_area;
    handler.ReadLineFn = read_work_area_line;
    handler.WriteAllFn = write_work_area;
    handler.UserData = &layout;
    ImGui::GetCurrentContext()->SettingsHandlers.push_back(handler);
}

FirstRunLayout first_run_layout(ImVec2 work_pos, ImVec2 work_size) {
    const WindowPlace work{work_pos, work_size};
    return {place_of(first_run_controls, work), place_of(first_run_render, work)};
}

WindowShare share_of(const WindowPlace& place, const WindowPlace& work) {
    const auto share = [&](int axis, float edge) {
        return (edge - work.pos[axis]) / work.size[axis];
    };
    return {ImVec2(share(0, place.pos.x), share(1, place.pos.y)),
            ImVec2(share(0, place.pos.x + place.size.x), share(1, place.pos.y + place.size.y))};
}

WindowPlace place_of(const WindowShare& share, const WindowPlace& work) {
    WindowPlace place;
    for (int axis = 0; axis < 2; ++axis)
        place_axis(share.min[axis], share.max[axis], work.pos[axis], work.size[axis],
                   place.pos[axis], place.size[axis]);
    return place;
}

void lay_out_windows(WindowLayout& layout, bool has_layout_file) {
    const WindowPlace work = work_area();
    if (work.size.x <= 0.0f || work.size.y <= 0.0f) return;  // minimised
    if (!layout.begun) {
        layout.begun = true;
        if (has_layout_file) return;
        layout.controls.share = first_run_controls;
        layout.render.share = first_run_render;
        for (FollowedWindow* window : {&layout.controls, &layout.render}) {
            window->placed = place_of(window->share, work);
            make_window_at(*window);
        }
        return;
    }
    if (layout.fitted && same_place(work, layout.work)) return;
    // Windows restored from a layout file take their share of the work area
    // saved with them, or else of the area they are first fitted to.
    const WindowPlace before = layout.fitted ? layout.work : work;
    follow(layout.controls, before, work);
    follow(layout.render, before, work);
    layout.fitted = true;
    layout.work = work;
}
