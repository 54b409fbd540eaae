// The main thread's side of the render worker: opening scenes, restart
// requests, the sampling level and error reports. No device is used.

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>

#include "gui/render_worker.h"
#include "scene_files.h"

namespace {

class RenderRequestsTest : public ::testing::Test {
protected:
    // Only the event subsystem is started, so events can be pushed and polled without a video
    // device.
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }

    // Empty SDL_USEREVENTs waiting in the queue (taken out).
    static int wake_events() {
        int count = 0;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_USEREVENT && event.user.code == 0 && !event.user.data1) ++count;
        }
        return count;
    }
    std::string error() {
        std::lock_guard<std::mutex> lock(state_.error_mutex);
        return state_.error_flag ? state_.error_message : "";
    }

    SceneFiles files_;
    RenderState state_;
    UiSettings ui_;
    SDL_Window* window_ = nullptr;
    // Declared after ui_, state_ and window_ so that it binds to members already constructed.
    // window_ stays null because no window is used.
    AppContext ctx_{ui_, state_, window_};
};

TEST_F(RenderRequestsTest, InitialState) {
    EXPECT_FALSE(state_.scene_loaded);
    EXPECT_EQ(state_.target_spp, 1);
    EXPECT_EQ(state_.config.width, 800);
    EXPECT_TRUE(state_.config.samples_per_pass_auto);
    EXPECT_EQ(state_.exposure, 1.0f);
    EXPECT_EQ(ui_.sampling_level, 4);
    EXPECT_EQ(ui_.tile_size_log2, 6);
}

// Only the latest message is kept, but each post pushes its own wake event.
TEST_F(RenderRequestsTest, PostedErrorsReplaceEachOtherAndWake) {
    post_render_error(state_, "first");
    post_render_error(state_, "second");
    EXPECT_EQ(error(), "second");
    EXPECT_EQ(wake_events(), 2);
}

// Traced: sampling level 3 gives a target of 2^3 = 8. The samples-per-pass log2 of 5 is lowered to
// 3 so that a pass never exceeds the target. Width and height come from the scene file, zoom
// resets to 1, and device_name is not copied.
TEST_F(RenderRequestsTest, OpenScenePublishesItWithTheControlsOptions) {
    ui_.sampling_level = 3;
    ui_.samples_per_pass_log2 = 5;  // from a hand-edited settings file
    ui_.tile_size_log2 = 5;
    ui_.precision = 1;
    ui_.zoom = 4.0f;
    ui_.reset_scroll = false;
    ui_.device_name = "not copied by open_scene";
    ASSERT_TRUE(open_scene(ctx_, files_.mandelbrot(37, 21)));
    EXPECT_EQ(error(), "");

    EXPECT_EQ(ui_.width, 37);
    EXPECT_EQ(ui_.height, 21);
    EXPECT_EQ(ui_.zoom, 1.0f);
    EXPECT_TRUE(ui_.reset_scroll);
    EXPECT_TRUE(state_.scene_loaded);
    EXPECT_TRUE(state_.restart);
    EXPECT_EQ(state_.target_spp, 8);
    EXPECT_EQ(state_.device_name, "");
    const Scene& c = state_.config;
    EXPECT_EQ(c.width, 37);
    EXPECT_EQ(c.height, 21);
    EXPECT_EQ(c.sampling_level, 3);
    EXPECT_EQ(c.samples_per_pass_log2, 3);
    EXPECT_FALSE(c.samples_per_pass_auto);
    EXPECT_EQ(c.tile_size_log2, 5);
    EXPECT_FALSE(c.tile_size_auto);
    EXPECT_EQ(c.precision, 1);
    EXPECT_FALSE(c.unlimited);
    ASSERT_EQ(c.layers.size(), 1u);
    EXPECT_EQ(c.layers[0].maxiter, 50);
}

// After a good open, each failing path must leave the previous scene, the restart flag and the
// user's controls exactly as they were.
TEST_F(RenderRequestsTest, FailedOpenChangesNothing) {
    ASSERT_TRUE(open_scene(ctx_, files_.mandelbrot(37, 21)));
    state_.restart = false;
    ui_.zoom = 2.0f;
    ui_.width = 100;

    const std::pair<std::string, std::string> cases[] = {
        {files_.path("missing.upr"), "Parse failed: cannot open " + files_.path("missing.upr")},
        {files_.malformed(), "Parse failed: invalid stoi argument"},
        {files_.without_layers(), "Parse failed: no layers parsed from " + files_.path("empty.upr")},
        // read forever if it were read at all
        {"/dev/zero", "Parse failed: /dev/zero is not a regular file"},
    };
    for (const auto& [path, message] : cases) {
        EXPECT_FALSE(open_scene(ctx_, path));
        EXPECT_EQ(error(), message);
        EXPECT_FALSE(state_.restart);
        EXPECT_EQ(ui_.width, 100);
        EXPECT_EQ(ui_.zoom, 2.0f);
        EXPECT_EQ(state_.config.width, 37);
        EXPECT_EQ(state_.config.layers.size(), 1u);
    }
}

// Traced: level 2 gives a target of 4, and the pass log2 of 6 is lowered to 2. unlimited keeps the
// config's value, and unlike open_scene this copies device_name.
TEST_F(RenderRequestsTest, RestartCopiesTheControlsAndLimitsSamplesPerPass) {
    ASSERT_TRUE(open_scene(ctx_, files_.mandelbrot(37, 21)));
    state_.config.unlimited = true;
    state_.restart = false;
    ui_.width = 64;
    ui_.height = 48;
    ui_.sampling_level = 2;
    ui_.samples_per_pass_log2 = 6;
    ui_.tile_size_log2 = 7;
    ui_.precision = 1;
    ui_.device_name = "some device";
    request_restart(state_, ui_);

    EXPECT_TRUE(state_.restart);
    EXPECT_EQ(state_.target_spp, 4);
    EXPECT_EQ(state_.device_name, "some device");
    const Scene& c = state_.config;
    EXPECT_EQ(c.width, 64);
    EXPECT_EQ(c.height, 48);
    EXPECT_EQ(c.sampling_level, 2);
    EXPECT_EQ(c.samples_per_pass_log2, 2);  // never a pass larger than the target
    EXPECT_EQ(c.tile_size_log2, 7);
    EXPECT_EQ(c.precision, 1);
    EXPECT_TRUE(c.unlimited);
    EXPECT_EQ(c.layers.size(), 1u);
}

// Lowering the level to 2 brings the pending pass log2 down from 4 to 2. Raising it to 9 sets the
// target to 512 but leaves the pass at 2, so the limit only ever lowers it.
TEST_F(RenderRequestsTest, SamplingLevelReachesAPendingRestart) {
    ui_.sampling_level = 6;
    ui_.samples_per_pass_log2 = 4;
    ASSERT_TRUE(open_scene(ctx_, files_.mandelbrot(37, 21)));
    ASSERT_TRUE(state_.restart);
    set_sampling_level(state_, 2);
    EXPECT_EQ(state_.target_spp, 4);
    EXPECT_EQ(state_.config.sampling_level, 2);
    EXPECT_EQ(state_.config.samples_per_pass_log2, 2);
    set_sampling_level(state_, 9);
    EXPECT_EQ(state_.target_spp, 512);
    EXPECT_EQ(state_.config.samples_per_pass_log2, 2);
}

// Names and paths quoted from files reach the Controls window with their
// control bytes and malformed UTF-8 shown as \xHH; the lines of a build log
// stay lines.
TEST_F(RenderRequestsTest, ErrorsAndWarningsShowQuotedBytesEscaped) {
    // Newlines survive as line breaks, while ESC, DEL and the lone lead byte 0xc3 become \xHH.
    post_render_error(state_, "OpenCL build error:\n<source>:9: \x1b[31merror\x1b[0m: x\x7f\xc3\n");
    EXPECT_EQ(error(), "OpenCL build error:\n<source>:9: \\x1b[31merror\\x1b[0m: x\\x7f\\xc3\n");

    const std::string missing = files_.path("gone\x1b]0;t\x07\xe9.upr");
    EXPECT_FALSE(open_scene(ctx_, missing));
    EXPECT_EQ(error(), "Parse failed: cannot open " + files_.path("gone\\x1b]0;t\\x07\\xe9.upr"));

    const std::string lost = files_.path("lost.upr");
    std::ofstream(lost, std::ios::binary)
        << "Lost {\nlayer:\nformula:\n  filename=\"f.ufm\" entry=\"Ma\x1b[2Jnd\xff\"\n}\n";
    EXPECT_FALSE(open_scene(ctx_, lost));
    EXPECT_EQ(error().rfind("Parse failed: formula entry 'f.ufm:Ma\\x1b[2Jnd\\xff' not found (layer 1/1)", 0), 0u)
        << error();

    const std::string uncoloured = files_.path("uncoloured.upr");
    std::ofstream(uncoloured, std::ios::binary)
        << "Lost {\nlayer:\nformula:\n  filename=\"mini.ufm\" entry=\"Mandel\"\n"
           "outside:\n  filename=\"gone.ucl\" entry=\"Ba\x1b[31msic\x80\"\n}\n"
           "mini.ufm:Mandel {\ninit:\n  z = 0\nloop:\n  z = z*z + #pixel\nbailout:\n  |z| < 4\n}\n";
    ASSERT_TRUE(open_scene(ctx_, uncoloured));
    const std::vector<std::string> warnings = {
        "layer 1/1: outside colouring 'gone.ucl:Ba\\x1b[31msic\\x80': file not found; left out"};
    EXPECT_EQ(ui_.scene_warnings, warnings);
}

// Traced: the target is 2^level kept within 1 to 2^30, so levels of 30 or more give 2^30 and any
// negative level gives 1.
TEST(RenderArithmeticTest, TargetForLevel) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 1}, {4, 16}, {14, 16384}, {30, 1 << 30}, {31, 1 << 30}, {1000, 1 << 30}, {-1, 1}, {INT32_MIN, 1},
    };
    for (const auto& [level, target] : cases) EXPECT_EQ(target_for_level(level), target) << level;
}

// Any n of 0 or less gives -1. Otherwise the result is the exponent of the highest set bit, as
// 1023 gives 9 and 1024 gives 10.
TEST(RenderArithmeticTest, FloorLog2) {
    const std::pair<int64_t, int32_t> cases[] = {
        {-5, -1}, {0, -1}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {1023, 9}, {1024, 10}, {int64_t(1) << 31, 31},
    };
    for (const auto& [n, k] : cases) EXPECT_EQ(floor_log2(n), k) << n;
}

TEST(RenderArithmeticTest, SamplesPerSecond) {
    // Traced: 1000 × 1000 × 4 = 4,000,000 samples over 2,000,000,000 ns, which is 2 s, gives 2
    // million samples per second.
    EXPECT_FLOAT_EQ(msamples_per_second(1000, 1000, 4, 2000000000), 2.0f);
    EXPECT_FLOAT_EQ(msamples_per_second(800, 600, 1, 480000000), 1.0f);
    // width x done x height is formed in double: no 32-bit overflow.
    EXPECT_FLOAT_EQ(msamples_per_second(16384, 16384, 16384, 1000000000), 4398046.5f);
}

// The file name after the last separator, shown as plain text: control bytes
// and malformed UTF-8 as \xHH, well-formed UTF-8 as it is.
TEST(WindowTitleTest, FileNameAfterTheLastSeparator) {
    // Both '/' and '\\' count as separators, and a trailing separator leaves an empty name. The
    // two-byte sequence \xc2\x85 is escaped even though it is well-formed, while the other
    // multi-byte sequences are kept as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\scenes\\spiral.upr", "Lumarin - spiral.upr"},
        {"scenes/spiral.upr", "Lumarin - spiral.upr"},
        {"spiral.upr", "Lumarin - spiral.upr"},
        {"a/b\\c.upr", "Lumarin - c.upr"},
        {"scenes/", "Lumarin - "},
        {"scenes/bell\x07\x1b]0;x\x1b[2J\xff\xc3.upr", "Lumarin - bell\\x07\\x1b]0;x\\x1b[2J\\xff\\xc3.upr"},
        {"scenes/caf\xc3\xa9 \xe2\x80\x94 \xc2\x85.upr", "Lumarin - caf\xc3\xa9 \xe2\x80\x94 \\xc2\\x85.upr"},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(window_title_for(path), title) << path;
}

}  // namespace
