#include "gui/render_worker.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>

#include "engine/render_engine.h"
#include "scene/load_scene.h"
#include "scene/string_utils.h"

namespace {

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the render thread keeps for itself; nothing here is shared.
struct WorkerLocals {
    RenderEngine engine;
    Scene job;
    bool active = false;  // the engine holds a successfully reset job
    int32_t done = 0;     // samples per pixel accumulated for the job
};

void worker_reset(RenderState& state, WorkerLocals& w) {
    std::string device;
    {
        std::lock_guard<std::mutex> lock(state.config_mutex);
        if (!state.scene_loaded) {
            w.active = false;
            return;
        }
        w.job = state.config;
        device = state.device_name;
    }
    try {
        w.engine.state->requested_device = device;
        w.engine.reset(w.job);
        w.done = 0;
        state.spp_done = 0;
        {
            // The sampling level may have moved while the engine was being
            // reset; the shared settings hold the newest one, and the main
            // thread stores its target under the same lock, so neither side
            // overwrites a newer target with an older one.
            std::lock_guard<std::mutex> lock(state.config_mutex);
            state.target_spp = target_for_level(state.config.sampling_level);
        }
        state.msamples_per_s = 0.0f;
        const int64_t now = steady_now_ns();
        state.start_ns = now;
        state.last_pass_ns = now;
        w.active = true;
        wake_main_loop();
    } catch (const std::exception& e) {
        w.active = false;
        post_render_error(state, std::string("Reset failed: ") + e.what());
    } catch (...) {
        w.active = false;
        post_render_error(state, "Reset failed (unknown).");
    }
}

void worker_publish_image(RenderState& state, WorkerLocals& w) {
    if (!w.active || w.done == 0) return;
    ImagingParams params;
    {
        std::lock_guard<std::mutex> lock(state.imaging_mutex);
        params.exposure = state.exposure;
        params.contrast = state.contrast;
    }
    try {
        RgbaPixels picture = w.engine.read_image(params, w.done);
        {
            std::lock_guard<std::mutex> lock(state.image_mutex);
            state.pixels = std::move(picture);
            state.image_width = w.job.width;
            state.image_height = w.job.height;
        }
        state.image_ready = true;
        wake_main_loop();
    } catch (const std::exception& e) {
        post_render_error(state, std::string("Tonemap failed: ") + e.what());
    } catch (...) {
        post_render_error(state, "Tonemap failed (unknown).");
    }
}

void worker_run_pass(RenderState& state, WorkerLocals& w, int64_t per_pass, int64_t target) {
    const int32_t before = floor_log2(w.done);
    try {
        w.engine.render_pass(w.done);
    } catch (const std::exception& e) {
        // The engine checks its enqueues and waits; an exception must not
        // leave the thread (that would end the program), so the render stops
        // with the picture it has.
        w.active = false;
        post_render_error(state, std::string("Render failed: ") + e.what());
        return;
    } catch (...) {
        w.active = false;
        post_render_error(state, "Render failed (unknown).");
        return;
    }
    w.done = static_cast<int32_t>(w.done + per_pass);
    state.spp_done = w.done;

    const int64_t now = steady_now_ns();
    state.last_pass_ns = now;
    const int64_t elapsed = now - state.start_ns;
    if (elapsed > 0) state.msamples_per_s = msamples_per_second(w.job.width, w.job.height, w.done, elapsed);

    if (floor_log2(w.done) > before || w.done >= target) {
        state.retonemap.exchange(false);
        worker_publish_image(state, w);
    } else {
        wake_main_loop();
    }
}

// One iteration of the render loop; returns whether it did work (then the
// caller goes on without sleeping).
bool worker_step(RenderState& state, WorkerLocals& w) {
    if (state.restart.exchange(false)) worker_reset(state, w);
    if (!w.active) return false;

    const int64_t target = state.target_spp;
    const int64_t per_pass = int64_t(1) << std::clamp(w.engine.scene.samples_per_pass_log2, 0, 30);
    // A quit that came during a reset is seen before a pass starts: a pass
    // may run for as long as its formula asks.
    if (w.done + per_pass <= target && !state.restart && !state.quit) {
        worker_run_pass(state, w, per_pass, target);
        return true;
    }
    if (state.retonemap.exchange(false)) {
        worker_publish_image(state, w);
        return true;
    }
    return false;
}

}  // namespace

int32_t floor_log2(int64_t n) {
    int32_t k = -1;
    for (; n > 0; n >>= 1) ++k;
    return k;
}

float msamples_per_second(int32_t width, int32_t height, int32_t done, int64_t elapsed_ns) {
    const double samples = static_cast<double>(width) * done * height;
    return static_cast<float>(samples / (elapsed_ns / 1e9) / 1e6);
}

int32_t target_for_level(int32_t level) {
    return int32_t(1) << std::clamp(level, 0, 30);
}

void render_worker(RenderState& state) {
    WorkerLocals w;
    while (!state.quit) {
        if (!worker_step(state, w)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void wake_main_loop() {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

void post_render_error(RenderState& state, const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(state.error_mutex);
        // Messages quote names, values and paths from the files as written.
        state.error_message = printable_text(message);
        state.error_flag = true;
    }
    wake_main_loop();
}

namespace {

// The controls' render options, written into the scene that the render thread
// copies at its next restart.
void apply_controls(Scene& c, const UiSettings& ui) {
    c.width = ui.width;
    c.height = ui.height;
    c.precision = ui.precision;
    c.sampling_level = ui.sampling_level;
    // A pass larger than the target would never run and the render would
    // stall at 0 samples without a word.
    c.samples_per_pass_log2 = std::min(ui.samples_per_pass_log2, ui.sampling_level);
    c.samples_per_pass_auto = false;
    c.tile_size_log2 = ui.tile_size_log2;
    c.tile_size_auto = false;
}

}  // namespace

void request_restart(RenderState& state, const UiSettings& ui) {
    std::lock_guard<std::mutex> lock(state.config_mutex);
    apply_controls(state.config, ui);
    state.device_name = ui.device_name;
    state.target_spp = target_for_level(ui.sampling_level);
    state.restart = true;
}

void set_sampling_level(RenderState& state, int32_t level) {
    std::lock_guard<std::mutex> lock(state.config_mutex);
    Scene& c = state.config;
    c.sampling_level = level;
    c.samples_per_pass_log2 = std::min(c.samples_per_pass_log2, level);
    state.target_spp = target_for_level(level);
}

std::string window_title_for(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // The window manager shows the title as text: a control byte or malformed
    // UTF-8 in a file name must not reach it raw.
    return "Lumarin - " + printable_text(slash == std::string::npos ? path : path.substr(slash + 1));
}

bool open_scene(AppContext& ctx, const std::string& path) {
    try {
        Scene scene = load_scene(path);
        // An empty scene would reach the program composer, which cannot
        // build a program without a layer; refuse it while the current
        // render goes on.
        if (scene.layers.empty()) throw std::runtime_error("no layers parsed from " + path);

        UiSettings& ui = ctx.ui;
        ui.width = scene.width;
        ui.height = scene.height;

        RenderState& state = ctx.render_state;
        {
            std::lock_guard<std::mutex> lock(state.config_mutex);
            Scene& c = state.config;
            apply_controls(c, ui);
            c.unlimited = scene.unlimited;
            c.layers = std::move(scene.layers);
            state.scene_loaded = true;
            state.target_spp = target_for_level(c.sampling_level);
        }
        state.restart = true;

        if (ctx.window) SDL_SetWindowTitle(ctx.window, window_title_for(path).c_str());
        ui.zoom = 1.0f;
        ui.reset_scroll = true;
        ui.scene_warnings.clear();
        for (const std::string& warning : scene.warnings) ui.scene_warnings.push_back(printable_text(warning));
        return true;
    } catch (const std::exception& e) {
        post_render_error(ctx.render_state, std::string("Parse failed: ") + e.what());
    } catch (...) {
        post_render_error(ctx.render_state, "Parse failed (unknown).");
    }
    return false;
}
