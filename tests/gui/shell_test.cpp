// The frame loop's arithmetic: start-up window size, wait times and pacing.

#include <gtest/gtest.h>

#include "gui/app_shell.h"

namespace {

TEST(ShellTest, StartUpWindowFollowsTheDpiAndTheUsableArea) {
    const SDL_Rect large{0, 0, 4000, 3000};
    const SDL_Rect small{0, 0, 1280, 770};
    struct Case {
        bool dpi_known;
        float dpi;
        bool bounds_known;
        SDL_Rect usable;
        int width;
        int height;
    };
    // Each case expects 1400 x 900 scaled by dpi / 96: 144 gives 2100 x 1350, and 36 gives 337.5,
    // expected as 338. An unknown DPI, or one outside 36..600, keeps the factor at 1. A known
    // usable area caps the size at 1280 x 770; an unknown one leaves 2800 x 1800 uncapped.
    const Case cases[] = {
        {true, 96.0f, true, large, 1400, 900},
        {true, 144.0f, true, large, 2100, 1350},
        {true, 36.0f, true, large, 525, 338},    // the factor is not clamped
        {true, 30.0f, true, large, 1400, 900},   // outside 36..600: default
        {true, 700.0f, true, large, 1400, 900},
        {false, 144.0f, true, large, 1400, 900},
        {true, 96.0f, true, small, 1280, 770},
        {true, 192.0f, false, small, 2800, 1800},
    };
    for (const Case& c : cases) {
        const WindowSize size = initial_window_size(c.dpi_known, c.dpi, c.bounds_known, c.usable);
        EXPECT_EQ(size.width, c.width) << c.dpi;
        EXPECT_EQ(size.height, c.height) << c.dpi;
    }
}

TEST(ShellTest, WaitsLongerTheLessIsGoingOn) {
    // A default state waits 500 ms when the second argument is false and 100 ms when it is true. A
    // loaded scene with samples still to do gives 250, and a ready image gives 0.
    RenderState state;
    EXPECT_EQ(frame_wait_ms(state, false), 500);
    EXPECT_EQ(frame_wait_ms(state, true), 100);
    state.spp_done = 0;
    state.target_spp = 16;
    EXPECT_EQ(frame_wait_ms(state, false), 500);  // nothing renders without a scene
    state.scene_loaded = true;
    EXPECT_EQ(frame_wait_ms(state, true), 250);
    state.spp_done = 16;
    EXPECT_EQ(frame_wait_ms(state, false), 500);
    state.image_ready = true;
    EXPECT_EQ(frame_wait_ms(state, true), 0);
}

TEST(ShellTest, KeepsFramesAtLeastSixMillisecondsApart) {
    // Times are in nanoseconds. The rest of the 6 ms gap is rounded up to whole milliseconds: 2.5
    // ms elapsed leaves 3.5, hence 4, and 5.999999 ms elapsed leaves 1.
    const int64_t ms = 1000000;
    EXPECT_EQ(frame_pacing_delay_ms(0, 5 * ms), 0u);  // no frame drawn yet
    EXPECT_EQ(frame_pacing_delay_ms(100 * ms, 100 * ms), 6u);
    EXPECT_EQ(frame_pacing_delay_ms(100 * ms, 102 * ms + 500000), 4u);
    EXPECT_EQ(frame_pacing_delay_ms(100 * ms, 105 * ms + 999999), 1u);
    EXPECT_EQ(frame_pacing_delay_ms(100 * ms, 106 * ms), 0u);
    EXPECT_EQ(frame_pacing_delay_ms(100 * ms, 200 * ms), 0u);
}

}  // namespace
