// Zoom label and wheel arithmetic of the "Render" window.

#include <gtest/gtest.h>

#include "gui/render_window.h"

namespace {

TEST(RenderWindowTest, LabelsZoomAsWholeRatios) {
    const std::pair<float, const char*> cases[] = {
        {1.0f, "1:1"},  {2.0f, "2:1"},   {16.0f, "16:1"}, {0.5f, "1:2"},
        {0.25f, "1:4"}, {0.0625f, "1:16"}, {1.5f, "2:1"},
    };
    for (const auto& [zoom, label] : cases) EXPECT_EQ(zoom_label(zoom), label) << zoom;
}

TEST(RenderWindowTest, WheelStepsDoubleOrHalveWithinOneSixteenthToSixteen) {
    float zoom = 1.0f;
    for (int step = 0; step < 4; ++step) zoom = wheel_zoom(zoom, 1.0f);
    EXPECT_EQ(zoom_label(zoom), "16:1");
    EXPECT_EQ(wheel_zoom(zoom, 3.5f), 16.0f);
    for (int step = 0; step < 8; ++step) zoom = wheel_zoom(zoom, -0.1f);
    EXPECT_EQ(zoom, 0.0625f);
    EXPECT_EQ(wheel_zoom(zoom, -1.0f), 0.0625f);
    EXPECT_EQ(wheel_zoom(0.5f, 0.0f), 0.5f);
}

TEST(RenderWindowTest, ZoomKeepsThePictureLocationUnderTheCursor) {
    // Cursor 100 px from the pane's left edge, pane scrolled by 40: the
    // picture point at 140 (zoomed) lies under it before and after.
    const float scroll = 40.0f;
    const float cursor = 100.0f;
    const float ratios[] = {2.0f, 0.5f, 1.0f};
    for (float ratio : ratios) {
        const float picture_point = (scroll + cursor) / 1.0f;
        const float next = anchored_scroll(scroll, ratio, cursor);
        EXPECT_FLOAT_EQ(next + cursor, picture_point * ratio) << ratio;
    }
    EXPECT_FLOAT_EQ(anchored_scroll(0.0f, 2.0f, 0.0f), 0.0f);  // the corner stays put
}

}  // namespace
