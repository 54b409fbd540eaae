/*
 * Picks one interface scale from the DPI of the display that shows the window, then builds the
 * current Dear ImGui context's font atlas and style for that scale. display_scale reads the
 * horizontal DPI through SDL and maps it with scale_for_dpi, and ui_font_size turns the scale into
 * a pixel height. rebuild_ui_fonts loads the first candidate file that starts with a font tag, or
 * Dear ImGui's built-in font when none does. apply_ui_theme starts from a fresh default style, so
 * either function can run again whenever the scale changes.
 */
#include "gui/display_theme.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

// Tried in this order, and the first readable font file wins, so an earlier entry takes precedence
// when several are installed.
const std::vector<std::string> ui_font_candidates = {
    "/usr/share/fonts/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/google-noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/liberation-sans/LiberationSans-Regular.ttf",
    "/usr/share/fonts/TTF/LiberationSans-Regular.ttf",
};

// The first four bytes of a font file: TrueType, Apple TrueType, OpenType
// with CFF outlines, or a TrueType collection.
bool looks_like_font(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char tag[4] = {};
    // A missing file, or one shorter than four bytes, fails this read and is passed over.
    if (!in.read(tag, 4)) return false;
    static const char* const tags[] = {"\x00\x01\x00\x00", "true", "OTTO", "ttcf"};
    for (const char* t : tags) {
        if (std::memcmp(tag, t, 4) == 0) return true;
    }
    return false;
}

}  // namespace

float scale_for_dpi(float dpi) {
    // The negated test also sends NaN to 1.0, because every comparison with NaN is false. For
    // example, 144 DPI gives 1.5, 40 DPI gives 0.417 and is raised to 0.75, and 30 DPI gives 1.0.
    if (!(dpi >= 36.0f && dpi <= 600.0f)) return 1.0f;
    return std::clamp(dpi / 96.0f, 0.75f, 4.0f);
}

float display_scale(SDL_Window* window) {
    const int index = SDL_GetWindowDisplayIndex(window);
    // A negative index means SDL could not tell which display holds the window.
    if (index < 0) return 1.0f;
    float horizontal = 0.0f;
    if (SDL_GetDisplayDPI(index, nullptr, &horizontal, nullptr) != 0) return 1.0f;
    return scale_for_dpi(horizontal);
}

float ui_font_size(float scale) {
    // A scale of 0.75 gives 12.75 px, so the 10 px floor only matters for scales below 10/17.
    return std::max(17.0f * scale, 10.0f);
}

std::string first_usable_font(const std::vector<std::string>& candidates) {
    for (const std::string& path : candidates) {
        if (looks_like_font(path)) return path;
    }
    return "";
}

std::string find_ui_font() {
    return first_usable_font(ui_font_candidates);
}

void rebuild_ui_fonts(float scale) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // This drops every earlier font and its built texture data, so pointers to the old fonts must
    // not be used afterwards.
    atlas->Clear();
    const float size = ui_font_size(scale);
    const std::string font = find_ui_font();
    if (!font.empty()) {
        atlas->AddFontFromFileTTF(font.c_str(), size);
    } else {
        ImFontConfig config;
        // The built-in font is drawn at its own size unless SizePixels is set, and this keeps the
        // fallback in step with the scale.
        config.SizePixels = size;
        atlas->AddFontDefault(&config);
    }
    // Guarantees that Build has at least one font even when loading the chosen file added none.
    if (atlas->Fonts.empty()) atlas->AddFontDefault();
    atlas->Build();
}

void apply_ui_theme(float scale) {
    ImGuiStyle& style = ImGui::GetStyle();
    // Resetting first means that the colours and ScaleAllSizes below start from defaults every
    // time, so repeated calls never compound the scaling.
    style = ImGuiStyle();

    style.WindowRounding = 3.0f;
    style.WindowBorderSize = 1.0f;
    style.ChildRounding = 2.0f;
    style.PopupRounding = 2.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameRounding = 2.0f;
    style.FrameBorderSize = 1.0f;
    style.ScrollbarRounding = 2.0f;
    style.GrabRounding = 2.0f;
    style.TabRounding = 2.0f;
    // Dear ImGui 1.86 has no docking, so no DockingSeparatorSize (6).

    struct Slot {
        ImGuiCol col;
        ImVec4 colour;
    };
    const ImVec4 text(0.92f, 0.92f, 0.95f, 1.00f);
    const ImVec4 text_disabled(0.58f, 0.62f, 0.68f, 1.00f);
    const ImVec4 background(0.06f, 0.08f, 0.10f, 1.00f);
    const ImVec4 frame(0.10f, 0.13f, 0.16f, 1.00f);
    const ImVec4 frame_hovered(0.14f, 0.18f, 0.22f, 1.00f);
    const ImVec4 magenta(0.75f, 0.06f, 0.43f, 1.00f);
    const ImVec4 bright_magenta(1.00f, 0.08f, 0.58f, 1.00f);
    const ImVec4 pink(0.85f, 0.20f, 0.70f, 1.00f);
    const ImVec4 cyan(0.20f, 0.75f, 0.85f, 1.00f);
    const ImVec4 border(0.25f, 0.18f, 0.28f, 0.70f);
    // Each entry overwrites one colour, and every colour not listed keeps the value from the reset
    // above.
    const Slot slots[] = {
        {ImGuiCol_Text, text},
        {ImGuiCol_TextDisabled, text_disabled},
        {ImGuiCol_WindowBg, background},
        {ImGuiCol_ChildBg, background},
        {ImGuiCol_PopupBg, background},
        {ImGuiCol_TitleBgCollapsed, background},
        {ImGuiCol_ScrollbarBg, background},
        {ImGuiCol_FrameBg, frame},
        {ImGuiCol_TitleBg, frame},
        {ImGuiCol_MenuBarBg, frame},
        {ImGuiCol_ScrollbarGrab, frame},
        {ImGuiCol_Button, frame},
        {ImGuiCol_Header, frame},
        {ImGuiCol_FrameBgHovered, frame_hovered},
        {ImGuiCol_ScrollbarGrabHovered, frame_hovered},
        {ImGuiCol_HeaderHovered, frame_hovered},
        {ImGuiCol_FrameBgActive, magenta},
        {ImGuiCol_TitleBgActive, magenta},
        {ImGuiCol_ScrollbarGrabActive, magenta},
        {ImGuiCol_ButtonHovered, magenta},
        {ImGuiCol_HeaderActive, magenta},
        {ImGuiCol_CheckMark, bright_magenta},
        {ImGuiCol_SliderGrabActive, bright_magenta},
        {ImGuiCol_ButtonActive, bright_magenta},
        {ImGuiCol_SeparatorActive, bright_magenta},
        {ImGuiCol_ResizeGripActive, bright_magenta},
        {ImGuiCol_PlotLinesHovered, bright_magenta},
        {ImGuiCol_PlotHistogram, bright_magenta},
        {ImGuiCol_DragDropTarget, bright_magenta},
        // The keyboard-navigation cursor colour; later versions call it NavCursor.
        {ImGuiCol_NavHighlight, bright_magenta},
        {ImGuiCol_NavWindowingHighlight, bright_magenta},
        {ImGuiCol_SeparatorHovered, pink},
        {ImGuiCol_ResizeGripHovered, pink},
        {ImGuiCol_PlotHistogramHovered, pink},
        {ImGuiCol_SliderGrab, cyan},
        {ImGuiCol_PlotLines, cyan},
        {ImGuiCol_Border, border},
        {ImGuiCol_Separator, border},
        {ImGuiCol_ResizeGrip, border},
        {ImGuiCol_BorderShadow, ImVec4(0.00f, 0.00f, 0.00f, 0.00f)},
        {ImGuiCol_TextSelectedBg, ImVec4(0.75f, 0.06f, 0.43f, 0.40f)},
        {ImGuiCol_ModalWindowDimBg, ImVec4(0.00f, 0.00f, 0.00f, 0.55f)},
    };
    // Tab, table and window-list dimming colours keep Dear ImGui's dark defaults.
    for (const Slot& slot : slots) style.Colors[slot.col] = slot.colour;

    // This runs last, so the roundings set above are scaled along with Dear ImGui's default
    // paddings and spacings.
    style.ScaleAllSizes(scale);
}
