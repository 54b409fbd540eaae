#pragma once
// A Dear ImGui context without a window or renderer: frames are laid out and
// their draw lists built, which is all the panels' logic needs.

#include <imgui.h>
#include <imgui_internal.h>

class HeadlessImGui {
public:
    HeadlessImGui() {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 800.0f);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessImGui() { ImGui::DestroyContext(context_); }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // Runs one frame around `draw`.
    template <typename Draw>
    void frame(Draw draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    // Presses the widget labelled `label` in window `window` in the next
    // frame, as keyboard navigation would.
    static void press(const char* window, const char* label) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (w) ImGui::ActivateItem(w->GetID(label));
    }

private:
    ImGuiContext* context_ = nullptr;
};
