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

struct ZoomCase {
    const char* what;
    PaneAxis axis;  // before the zoom
    float size;     // picture length before the zoom
    float ratio;
    float cursor;   // from the pane's edge
    float pane;
    PaneAxis expected;
};

TEST(RenderWindowTest, ZoomKeepsThePicturePointUnderTheCursor) {
    const ZoomCase cases[] = {
        // A 96-pixel picture centred in a 1000-pixel pane, cursor on its
        // pixel 86: the picture moves off centre, with space on both sides.
        {"centred, zoom in", {452, 452, 0}, 96, 2, 538, 1000, {366, 442, 0}},
        {"centred, zoom out", {452, 452, 0}, 96, 0.5f, 538, 1000, {495, 457, 0}},
        // Grown past the pane's edge, the picture scrolls, and the space
        // after it keeps the scroll position within range.
        {"past the edge", {36, 196, 0}, 768, 2, 700, 1000, {0, 92, 628}},
        {"partly off the edge", {0, 385, 153}, 768, 2, 538, 1000, {0, 308, 844}},
        // Larger than the pane: scrolled by 40, cursor on picture point 140.
        {"scrolled", {0, 0, 40}, 2000, 2, 100, 1000, {0, 0, 180}},
        {"scrolled, zoom out", {0, 0, 40}, 2000, 0.5f, 100, 1000, {30, 0, 0}},
        // Beside the picture the nearest edge stays put.
        {"left of the picture", {452, 452, 0}, 96, 2, 10, 1000, {452, 356, 0}},
        {"right of the picture", {452, 452, 0}, 96, 2, 990, 1000, {356, 452, 0}},
        {"no zoom", {452, 452, 0}, 96, 1, 538, 1000, {452, 452, 0}},
    };
    for (const ZoomCase& c : cases) {
        const PaneAxis next = zoomed_axis(c.axis, c.size, c.ratio, c.cursor, c.pane);
        EXPECT_FLOAT_EQ(next.lead, c.expected.lead) << c.what;
        EXPECT_FLOAT_EQ(next.trail, c.expected.trail) << c.what;
        EXPECT_FLOAT_EQ(next.scroll, c.expected.scroll) << c.what;
        // The picture point under the cursor before and after, when the
        // cursor is on the picture.
        const float before = c.cursor - (c.axis.lead - c.axis.scroll);
        const float after = c.cursor - (next.lead - next.scroll);
        if (before >= 0 && before <= c.size) {
            EXPECT_NEAR(after, before * c.ratio, 0.5f) << c.what;
        }
    }
}

TEST(RenderWindowTest, APictureThatFitsIsCentredAndALongerOneKeepsItsZoomPlace) {
    struct Case {
        const char* what;
        PaneAxis axis;
        float size;
        float pane;
        PaneAxis expected;
    };
    const PaneAxis after_zoom{0, 92, 628, true};
    const Case cases[] = {
        {"fits", {0, 0, 0}, 96, 1000, {452, 452, 0}},
        {"fits, odd space", {0, 0, 0}, 96, 1001, {452, 453, 0}},
        {"fits after a zoom", after_zoom, 96, 1000, {452, 452, 0}},
        {"as long as the pane", {0, 0, 0}, 1000, 1000, {0, 0, 0}},
        {"longer, scrolled", {452, 452, 30}, 1536, 1000, {0, 0, 30}},
        {"longer after a zoom", after_zoom, 1536, 1000, after_zoom},
    };
    for (const Case& c : cases) {
        const PaneAxis placed = placed_axis(c.axis, c.size, c.pane);
        EXPECT_FLOAT_EQ(placed.lead, c.expected.lead) << c.what;
        EXPECT_FLOAT_EQ(placed.trail, c.expected.trail) << c.what;
        EXPECT_FLOAT_EQ(placed.scroll, c.expected.scroll) << c.what;
        EXPECT_EQ(placed.zoomed, c.expected.zoomed) << c.what;
    }
    // A zoom marks the place as its own only when the picture outgrows the pane.
    EXPECT_TRUE(zoomed_axis({36, 196, 0}, 768, 2, 700, 1000).zoomed);
    EXPECT_FALSE(zoomed_axis({452, 452, 0}, 96, 2, 538, 1000).zoomed);
}

}  // namespace
