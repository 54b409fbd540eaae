// The render thread on the real engine (PoCL's CPU device, chosen by name),
// driven the way the main loop drives it: through RenderState, woken by
// SDL_USEREVENTs on SDL's event queue (no window).

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "engine/render_engine.h"
#include "gui/render_worker.h"
#include "scene/load_scene.h"
#include "scene_files.h"
#include "tests/support/test_device.h"

namespace {

using Clock = std::chrono::steady_clock;

class RenderWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        device_ = test_device_or_skip();
        if (device_.empty()) return;
        ui_.device_name = device_;
        ui_.tile_size_log2 = 4;
        scene_path_ = files_.mandelbrot(37, 21);
    }
    void TearDown() override {
        stop();
        SDL_Quit();
    }

    void start() { worker_ = std::thread(render_worker, std::ref(state_)); }
    void stop() {
        state_.quit = true;
        if (worker_.joinable()) worker_.join();
    }
    // Opens the scene with the controls' options and requests the restart
    // on the chosen device, as the main loop does.
    void open(int32_t sampling_level, int32_t samples_per_pass_log2 = 0) {
        ui_.sampling_level = sampling_level;
        ui_.samples_per_pass_log2 = samples_per_pass_log2;
        ASSERT_TRUE(open_scene(ctx_, scene_path_));
        request_restart(state_, ui_);
    }

    // Waits on the event queue, as the main loop does, until `done()` holds;
    // counts wake-up events and collects every picture it sees.
    template <typename Done>
    bool pump_until(Done done, double seconds = 60.0) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            take_picture();
            if (done()) return true;
            if (Clock::now() > deadline) return false;
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 20)) {
                do {
                    if (event.type == SDL_USEREVENT) ++wake_events_;
                } while (SDL_PollEvent(&event));
            }
        }
    }
    // Waits until the main loop has been woken `count` times (once for each
    // reset and each pass, and for each picture published without a pass),
    // taking every picture published before the last wake-up.
    void wait_for_wake_events(int count) {
        EXPECT_TRUE(pump_until([&] { return wake_events_ >= count; }))
            << "woken " << wake_events_ << " times, not " << count << error();
        EXPECT_EQ(wake_events_, count);
    }
    void take_picture() {
        if (!state_.image_ready.exchange(false)) return;
        std::lock_guard<std::mutex> lock(state_.image_mutex);
        pictures_.push_back(state_.pixels);
        EXPECT_EQ(state_.image_width, ui_.width);
        EXPECT_EQ(state_.image_height, ui_.height);
    }
    bool finished_at(int32_t count) {
        return state_.spp_done == count && state_.target_spp <= count && !state_.restart;
    }
    std::string error() {
        std::lock_guard<std::mutex> lock(state_.error_mutex);
        return state_.error_flag ? state_.error_message : "";
    }

    // Pictures of the same scene rendered by an engine driven directly, one
    // sample per pass: reference[n] holds n samples per pixel.
    std::vector<RgbaPixels> reference_pictures(int32_t count, ImagingParams params = {}) {
        Scene scene = load_scene(scene_path_);
        scene.samples_per_pass_auto = false;
        scene.samples_per_pass_log2 = 0;
        scene.tile_size_auto = false;
        scene.tile_size_log2 = ui_.tile_size_log2;
        scene.sampling_level = ui_.sampling_level;
        RenderEngine engine;
        engine.state->requested_device = device_;
        engine.reset(scene);
        std::vector<RgbaPixels> pictures(1);
        for (int32_t n = 1; n <= count; ++n) {
            engine.render_pass(n - 1);
            pictures.push_back(engine.read_image(params, n));
        }
        return pictures;
    }
    // Sample counts whose reference picture equals `picture`.
    static std::set<int32_t> counts_of(const RgbaPixels& picture, const std::vector<RgbaPixels>& reference) {
        std::set<int32_t> counts;
        for (size_t n = 1; n < reference.size(); ++n) {
            if (reference[n] == picture) counts.insert(static_cast<int32_t>(n));
        }
        return counts;
    }

    SceneFiles files_;
    std::string device_;
    std::string scene_path_;
    RenderState state_;
    UiSettings ui_;
    SDL_Window* window_ = nullptr;
    AppContext ctx_{ui_, state_, window_};
    std::thread worker_;
    std::vector<RgbaPixels> pictures_;
    int wake_events_ = 0;
};

TEST_F(RenderWorkerTest, PicturesMatchTheEngineAtPowersOfTwoAndTheTarget) {
    open(4);
    const std::vector<RgbaPixels> reference = reference_pictures(16);
    ASSERT_NE(reference[3], reference[4]) << "the test scene must change with every sample";
    start();
    ASSERT_TRUE(pump_until([&] { return finished_at(16); })) << error();
    // One wake-up for the reset and one for each of the 16 passes.
    wait_for_wake_events(17);
    EXPECT_EQ(error(), "");
    ASSERT_FALSE(pictures_.empty());
    EXPECT_EQ(pictures_.back(), reference[16]);
    for (const RgbaPixels& picture : pictures_) {
        const std::set<int32_t> counts = counts_of(picture, reference);
        const bool allowed = counts.count(1) || counts.count(2) || counts.count(4) || counts.count(8) ||
                             counts.count(16);
        EXPECT_TRUE(allowed) << "a picture published at a count that is neither a power of two nor the target";
    }
    EXPECT_GT(state_.msamples_per_s, 0.0f);
    EXPECT_GE(state_.last_pass_ns, state_.start_ns);
}

TEST_F(RenderWorkerTest, PublishesAtTheTargetAndWithSeveralSamplesPerPass) {
    open(3, 1);  // two samples per pass: passes end at 2, 4, 6, 8
    const std::vector<RgbaPixels> reference = reference_pictures(10);
    start();
    ASSERT_TRUE(pump_until([&] { return finished_at(8); })) << error();
    wait_for_wake_events(5);
    ASSERT_FALSE(pictures_.empty());
    // Two samples per pass compute the same samples as one per pass.
    EXPECT_EQ(pictures_.back(), reference[8]);

    // A target that is no power of two is published when reached.
    pictures_.clear();
    state_.target_spp = 10;
    ASSERT_TRUE(pump_until([&] { return finished_at(10); })) << error();
    wait_for_wake_events(6);
    ASSERT_EQ(pictures_.size(), 1u);
    EXPECT_EQ(pictures_[0], reference[10]);
}

TEST_F(RenderWorkerTest, SamplingLevelChangedBeforeTheRestartIsKept) {
    open(2);
    set_sampling_level(state_, 3);  // while the restart of open() is pending
    start();
    ASSERT_TRUE(pump_until([&] { return finished_at(8); })) << error();
}

TEST_F(RenderWorkerTest, SamplesPerPassAboveTheLevelStillRender) {
    open(1);
    ui_.samples_per_pass_log2 = 3;  // as a hand-edited settings file may leave it
    request_restart(state_, ui_);
    start();
    ASSERT_TRUE(pump_until([&] { return finished_at(2); })) << error();
    wait_for_wake_events(2);  // the reset and one pass of two samples
}

TEST_F(RenderWorkerTest, TargetChangesStopAndResumeWithoutRestart) {
    open(2);
    const std::vector<RgbaPixels> reference = reference_pictures(16);
    start();
    ASSERT_TRUE(pump_until([&] { return finished_at(4); })) << error();
    wait_for_wake_events(5);
    EXPECT_EQ(pictures_.back(), reference[4]);

    set_sampling_level(state_, 3);  // raise: continue from 4 to 8
    ASSERT_TRUE(pump_until([&] { return finished_at(8); })) << error();
    wait_for_wake_events(9);
    EXPECT_EQ(pictures_.back(), reference[8]);

    // Lower below the count: no pass. The worker looks for a pass before it
    // looks for a new picture, so once the picture asked for afterwards is
    // there, any pass would have run before it.
    pictures_.clear();
    set_sampling_level(state_, 1);
    state_.retonemap = true;
    wait_for_wake_events(10);
    EXPECT_EQ(state_.spp_done, 8);
    EXPECT_EQ(state_.target_spp, 2);
    ASSERT_EQ(pictures_.size(), 1u);
    EXPECT_EQ(pictures_[0], reference[8]);

    set_sampling_level(state_, 4);  // raise again: the accumulation goes on
    ASSERT_TRUE(pump_until([&] { return finished_at(16); })) << error();
    wait_for_wake_events(18);
    EXPECT_EQ(pictures_.back(), reference[16]);
}

TEST_F(RenderWorkerTest, OneImagingChangeGivesOneNewPicture) {
    open(1);
    ImagingParams brighter;
    brighter.exposure = 2.0f;
    brighter.contrast = 1.5f;
    const std::vector<RgbaPixels> reference = reference_pictures(2, brighter);
    start();
    ASSERT_TRUE(pump_until([&] { return finished_at(2); })) << error();
    wait_for_wake_events(3);
    pictures_.clear();
    {
        std::lock_guard<std::mutex> lock(state_.imaging_mutex);
        state_.exposure = brighter.exposure;
        state_.contrast = brighter.contrast;
    }
    state_.retonemap = true;
    wait_for_wake_events(4);
    ASSERT_EQ(pictures_.size(), 1u);
    EXPECT_EQ(pictures_[0], reference[2]);
    EXPECT_EQ(state_.spp_done, 2);  // no new samples
}

TEST_F(RenderWorkerTest, FailedResetKeepsTheLastPictureAndCounters) {
    open(1);
    start();
    ASSERT_TRUE(pump_until([&] { return finished_at(2); })) << error();
    wait_for_wake_events(3);
    ASSERT_FALSE(pictures_.empty());
    const RgbaPixels last = pictures_.back();
    const int64_t started = state_.start_ns;

    // An unknown name falls back to the automatic choice, which takes GPUs
    // only: this machine has none.
    ui_.device_name = "no such device";
    ui_.sampling_level = 3;
    request_restart(state_, ui_);
    ASSERT_TRUE(pump_until([&] { return state_.error_flag.load(); }));
    // The failed reset posts its error last: nothing of it comes after.
    EXPECT_EQ(error().rfind("Reset failed: ", 0), 0u) << error();
    EXPECT_EQ(state_.spp_done, 2);
    EXPECT_EQ(state_.start_ns, started);
    {
        std::lock_guard<std::mutex> lock(state_.image_mutex);
        EXPECT_EQ(state_.pixels, last);
    }

    // The next good restart renders again from 0.
    state_.error_flag = false;
    ui_.device_name = device_;
    request_restart(state_, ui_);
    ASSERT_TRUE(pump_until([&] { return finished_at(8); })) << error();
    EXPECT_EQ(error(), "");
}

// Formula text the kernel compiler refuses is reported like any failed reset,
// with the compiler's message, and the program stays usable.
TEST_F(RenderWorkerTest, RefusedFormulaTextIsAResetError) {
    scene_path_ = files_.hostile();
    open(1);
    start();
    ASSERT_TRUE(pump_until([&] { return state_.error_flag.load(); }));
    EXPECT_EQ(error(),
              "Reset failed: Layer 1: formula \"Mandel\": parameter bailout has the value \"4+*(__global volatile "
              "int*)0\", which is not a number, a pair of numbers, an enumeration item or yes/no/true/false");
    EXPECT_TRUE(pictures_.empty());

    state_.error_flag = false;
    scene_path_ = files_.mandelbrot(37, 21);
    open(1);
    ASSERT_TRUE(pump_until([&] { return finished_at(2); })) << error();
    EXPECT_EQ(error(), "");
}

TEST_F(RenderWorkerTest, BadSceneChangesNothingWhileTheRenderGoesOn) {
    open(2);
    start();
    EXPECT_FALSE(open_scene(ctx_, files_.malformed()));
    EXPECT_EQ(error(), "Parse failed: invalid stoi argument");
    ASSERT_TRUE(pump_until([&] { return finished_at(4); }));
    EXPECT_FALSE(pictures_.empty());
}

TEST_F(RenderWorkerTest, WithoutSceneTheWorkerStaysIdle) {
    state_.restart = true;  // F5 before any scene: nothing to reset
    start();
    ASSERT_TRUE(pump_until([&] { return !state_.restart; })) << "the worker never took the restart";
    EXPECT_FALSE(state_.restart);
    EXPECT_EQ(wake_events_, 0);
    EXPECT_TRUE(pictures_.empty());
    EXPECT_EQ(error(), "");
    EXPECT_EQ(state_.spp_done, 0);
}

TEST_F(RenderWorkerTest, QuitEndsTheThreadAfterTheRunningPass) {
    files_.mandelbrot(256, 256, 2000, "slow.upr");
    scene_path_ = files_.path("slow.upr");
    open(14);
    start();
    ASSERT_TRUE(pump_until([&] { return state_.spp_done >= 1; })) << error();
    stop();  // returns once the thread has ended
    EXPECT_LT(state_.spp_done, state_.target_spp);
}

// A quit that comes while the engine is being reset starts no pass: a pass
// may run for as long as its formula asks, and the quit would wait for it.
// The quit is asked for as soon as the worker has taken the restart; a reset
// that still ended before it (the test thread held up under load) tells
// nothing, and the next attempt is made.
TEST_F(RenderWorkerTest, NoPassStartsAfterAQuitRequest) {
    ui_.sampling_level = 4;
    int told = 0;
    for (int attempt = 0; attempt < 10 && told < 3; ++attempt) {
        RenderState state;
        SDL_Window* window = nullptr;
        AppContext ctx{ui_, state, window};
        ASSERT_TRUE(open_scene(ctx, scene_path_));
        request_restart(state, ui_);
        std::thread worker(render_worker, std::ref(state));
        while (state.restart) std::this_thread::yield();
        const int64_t asked = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  Clock::now().time_since_epoch()).count();
        state.quit = true;
        worker.join();
        EXPECT_FALSE(state.error_flag) << state.error_message;
        if (state.start_ns <= asked) continue;
        ++told;
        EXPECT_EQ(state.spp_done, 0) << "a pass started after the quit request";
    }
    EXPECT_GT(told, 0) << "every reset ended before its quit request";
}

}  // namespace
