// Where downloads go and where the windows are placed in the main window.

#include <gtest/gtest.h>

#include "gui/main_menu.h"
#include "gui/window_layout.h"

namespace {

// An empty program folder yields a relative "UF_formulas", which resolves against the current
// directory.
TEST(MenuTest, DownloadsGoIntoUfFormulasBesideTheProgram) {
    EXPECT_EQ(formula_download_destination("/opt/lumarin/bin"),
              std::filesystem::path("/opt/lumarin/bin/UF_formulas"));
    EXPECT_EQ(formula_download_destination(""), std::filesystem::path("UF_formulas"));
    EXPECT_TRUE(formula_download_destination("").is_relative());
}

// Traced with 28 percent: 0.28 × 1000 = 280 wide for Controls, and the render window takes the
// remaining 720. Both start at y 20 and fill the full 700 height.
TEST(MenuTest, FirstRunLayoutGivesControlsTheLeft28PercentOfTheWorkArea) {
    const FirstRunLayout layout = first_run_layout(ImVec2(0, 20), ImVec2(1000, 700));
    EXPECT_FLOAT_EQ(layout.controls.pos.x, 0);
    EXPECT_FLOAT_EQ(layout.controls.pos.y, 20);
    EXPECT_FLOAT_EQ(layout.controls.size.x, 280);
    EXPECT_FLOAT_EQ(layout.controls.size.y, 700);
    EXPECT_FLOAT_EQ(layout.render.pos.x, 280);
    EXPECT_FLOAT_EQ(layout.render.pos.y, 20);
    EXPECT_FLOAT_EQ(layout.render.size.x, 720);
    EXPECT_FLOAT_EQ(layout.render.size.y, 700);
}

struct PlaceCase {
    const char* what;
    WindowShare share;
    // A WindowShare holds two opposite corners as fractions of the work area. Both are scaled and
    // offset by its position.
    WindowPlace expected;  // in a work area at (0, 20) of 1000 x 700
};

// The edges are rounded, not the size. In "edges rounded", 123.4 rounds to 123 and 567.8 to 568,
// so the width is 445. In "past the right edge", 800 to 1200 is moved left to 600. In "above the
// top", 20 − 70 = −50 is moved down to 20.
TEST(MenuTest, AShareOfTheWorkAreaLiesInsideItOnWholePixels) {
    const WindowPlace work{ImVec2(0, 20), ImVec2(1000, 700)};
    const PlaceCase cases[] = {
        {"inside", {ImVec2(0.1f, 0.2f), ImVec2(0.5f, 0.6f)}, {ImVec2(100, 160), ImVec2(400, 280)}},
        {"edges rounded", {ImVec2(0.1234f, 0.0f), ImVec2(0.5678f, 1.0f)},
         {ImVec2(123, 20), ImVec2(445, 700)}},
        // Partly outside: moved back in, keeping its size.
        {"past the right edge", {ImVec2(0.8f, 0.0f), ImVec2(1.2f, 0.5f)},
         {ImVec2(600, 20), ImVec2(400, 350)}},
        {"above the top", {ImVec2(0.0f, -0.1f), ImVec2(0.5f, 0.4f)},
         {ImVec2(0, 20), ImVec2(500, 350)}},
        // Larger than the area: cut to it.
        {"too large", {ImVec2(-0.5f, 0.0f), ImVec2(1.5f, 2.0f)},
         {ImVec2(0, 20), ImVec2(1000, 700)}},
    };
    for (const PlaceCase& c : cases) {
        const WindowPlace place = place_of(c.share, work);
        EXPECT_FLOAT_EQ(place.pos.x, c.expected.pos.x) << c.what;
        EXPECT_FLOAT_EQ(place.pos.y, c.expected.pos.y) << c.what;
        EXPECT_FLOAT_EQ(place.size.x, c.expected.size.x) << c.what;
        EXPECT_FLOAT_EQ(place.size.y, c.expected.size.y) << c.what;
    }
}

TEST(MenuTest, WindowsThatTouchKeepTouchingAtEverySize) {
    const WindowPlace first{ImVec2(0, 20), ImVec2(1000, 700)};
    const FirstRunLayout layout = first_run_layout(first.pos, first.size);
    // share_of turns a placed window back into fractions of the area, the inverse of place_of.
    const WindowShare controls = share_of(layout.controls, first);
    const WindowShare render = share_of(layout.render, first);
    // Widths step by 37 from 601, so most of them do not divide evenly by the shares. A shared
    // edge still rounds to one pixel for both windows, so no gap or overlap appears.
    for (float width = 601; width < 2000; width += 37) {
        const WindowPlace work{ImVec2(0, 23), ImVec2(width, width * 0.6f)};
        const WindowPlace left = place_of(controls, work);
        const WindowPlace right = place_of(render, work);
        EXPECT_EQ(left.pos.x + left.size.x, right.pos.x) << width;
        EXPECT_EQ(right.pos.x + right.size.x, width) << width;
        // Rounding each edge moves the Controls width by at most half a pixel from its exact
        // share.
        EXPECT_NEAR(left.size.x, width * first_run_controls_share, 0.5f) << width;
    }
}

}  // namespace
