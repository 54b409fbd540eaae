/*
 * Tests how the GUI sizes and styles itself. A DPI maps to a bounded scale factor, and the scale
 * sets the font size. The font is the first usable file in a candidate list. The theme is applied
 * from the default style, so a repeat or a new scale never builds on the last one. Font and theme
 * tests run inside a headless Dear ImGui context, since they change the global IO font atlas and
 * style.
 */
#include "gui/display_theme.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "headless_imgui.h"

namespace fs = std::filesystem;

namespace {

// The scale is dpi / 96, limited to [0.75, 4]: 36 gives 0.375, raised to 0.75, and 600 gives 6.25,
// lowered to 4. The values 30, 700, 0, negative and NaN are rejected outright and give 1.
TEST(DisplayScaleTest, ScaleForDpi) {
    const std::pair<float, float> cases[] = {
        {96.0f, 1.0f}, {144.0f, 1.5f}, {480.0f, 4.0f}, {48.0f, 0.75f}, {36.0f, 0.75f},
        {600.0f, 4.0f}, {30.0f, 1.0f},  {700.0f, 1.0f}, {0.0f, 1.0f},  {-96.0f, 1.0f},
    };
    for (const auto& [dpi, scale] : cases) EXPECT_FLOAT_EQ(scale_for_dpi(dpi), scale) << dpi;
    EXPECT_FLOAT_EQ(scale_for_dpi(std::nanf("")), 1.0f);
}

TEST(DisplayScaleTest, NoWindowGivesOne) {
    EXPECT_FLOAT_EQ(display_scale(nullptr), 1.0f);
}

// The size is 17 × scale with a floor of 10, so 0.5 gives 10 rather than 8.5.
TEST(DisplayScaleTest, FontSize) {
    EXPECT_FLOAT_EQ(ui_font_size(1.0f), 17.0f);
    EXPECT_FLOAT_EQ(ui_font_size(1.5f), 25.5f);
    EXPECT_FLOAT_EQ(ui_font_size(0.75f), 12.75f);
    EXPECT_FLOAT_EQ(ui_font_size(0.5f), 10.0f);
}

// The temporary folder is named by process id so concurrent runs do not collide. It holds a
// missing name, a folder named like a font, a text file and a two-byte file; each must be passed
// over for the next candidate. A list with only bad entries, or an empty list, gives "".
TEST(UiFontTest, PassesOverMissingUnreadableAndForeignFiles) {
    const fs::path dir = fs::temp_directory_path() / ("lumarin-fonts-" + std::to_string(getpid()));
    fs::create_directories(dir / "folder.ttf");
    std::ofstream(dir / "text.ttf") << "not a font at all";
    std::ofstream(dir / "short.ttf") << "tr";
    const std::string real = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The later checks depend on this system font path, so the test stops here if it is absent.
    ASSERT_TRUE(fs::exists(real)) << "fonts-dejavu-core is installed by the setup script";

    EXPECT_EQ(first_usable_font({(dir / "missing.ttf").string(), (dir / "folder.ttf").string(),
                                 (dir / "text.ttf").string(), (dir / "short.ttf").string(), real}),
              real);
    EXPECT_EQ(first_usable_font({(dir / "text.ttf").string()}), "");
    EXPECT_EQ(first_usable_font({}), "");
    EXPECT_EQ(find_ui_font(), real);
    fs::remove_all(dir);
}

// Each rebuild replaces the atlas contents with one font and builds it. The frame afterwards uses
// the last scale, 0.5, so its font is the floored 10.
TEST(UiFontTest, RebuildSizesTheFontByScale) {
    HeadlessImGui imgui;
    for (const auto& [scale, size] : {std::pair{1.0f, 17.0f}, {1.5f, 25.5f}, {0.5f, 10.0f}}) {
        rebuild_ui_fonts(scale);
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        ASSERT_EQ(atlas->Fonts.Size, 1);
        EXPECT_FLOAT_EQ(atlas->Fonts[0]->FontSize, size);
        EXPECT_TRUE(atlas->IsBuilt());
    }
    imgui.frame([] { ImGui::Text("x"); });
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 10.0f);
}

// Applying the theme at 2.0 twice leaves colours and sizes identical. Rounding is 3 × scale (6 at
// 2.0, 3 at 1.0), which shows each call starts from the defaults. Border sizes stay unscaled, and
// untouched colour slots keep their defaults.
TEST(UiThemeTest, ScaledAndIdempotent) {
    HeadlessImGui imgui;
    apply_ui_theme(2.0f);
    const ImGuiStyle once = ImGui::GetStyle();
    apply_ui_theme(2.0f);
    const ImGuiStyle& twice = ImGui::GetStyle();
    EXPECT_EQ(std::memcmp(once.Colors, twice.Colors, sizeof once.Colors), 0);
    // A pointer-to-member list lets one loop compare every scaled size field.
    const float ImGuiStyle::*sizes[] = {
        &ImGuiStyle::WindowRounding, &ImGuiStyle::WindowBorderSize, &ImGuiStyle::ChildRounding,
        &ImGuiStyle::PopupRounding,  &ImGuiStyle::FrameRounding,    &ImGuiStyle::ScrollbarSize,
        &ImGuiStyle::GrabMinSize,    &ImGuiStyle::TabRounding,      &ImGuiStyle::IndentSpacing,
    };
    for (const auto size : sizes) EXPECT_EQ(once.*size, twice.*size);
    EXPECT_EQ(once.FramePadding.x, twice.FramePadding.x);
    EXPECT_EQ(once.ItemSpacing.y, twice.ItemSpacing.y);

    EXPECT_FLOAT_EQ(twice.WindowRounding, 6.0f);
    EXPECT_FLOAT_EQ(twice.FrameBorderSize, 1.0f);  // border sizes are not scaled
    EXPECT_FLOAT_EQ(twice.FramePadding.x, ImGuiStyle().FramePadding.x * 2.0f);
    const ImVec4 check = twice.Colors[ImGuiCol_CheckMark];
    EXPECT_FLOAT_EQ(check.x, 1.00f);
    EXPECT_FLOAT_EQ(check.y, 0.08f);
    EXPECT_FLOAT_EQ(check.z, 0.58f);
    EXPECT_FLOAT_EQ(twice.Colors[ImGuiCol_ModalWindowDimBg].w, 0.55f);
    // Slots the theme leaves alone keep the default dark colours.
    const ImGuiStyle defaults;
    EXPECT_EQ(std::memcmp(&twice.Colors[ImGuiCol_Tab], &defaults.Colors[ImGuiCol_Tab], sizeof(ImVec4)), 0);

    apply_ui_theme(1.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 3.0f);  // scaling never accumulates
}

}  // namespace
