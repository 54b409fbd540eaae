// Where downloads go and where the windows are placed at the first start.

#include <gtest/gtest.h>

#include "gui/main_menu.h"
#include "gui/window_layout.h"

namespace {

TEST(MenuTest, DownloadsGoIntoUfFormulasBesideTheProgram) {
    EXPECT_EQ(formula_download_destination("/opt/lumarin/bin"),
              std::filesystem::path("/opt/lumarin/bin/UF_formulas"));
    EXPECT_EQ(formula_download_destination(""), std::filesystem::path("UF_formulas"));
    EXPECT_TRUE(formula_download_destination("").is_relative());
}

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

}  // namespace
