#pragma once
// The desktop program's render thread and the operations through which the
// main thread hands it work and any thread reports a failure.

#include <cstdint>
#include <string>

#include "gui/render_state.h"

// Body of the render thread: owns the one RenderEngine, restarts on request,
// adds passes up to target_spp and publishes pictures. Returns when
// state.quit is set (after finishing a running pass).
void render_worker(RenderState& state);

// Pushes one empty SDL_USEREVENT so that the main thread's timed event wait
// returns at once. Callable from any thread.
void wake_main_loop();

// Stores `message`, with its control bytes and malformed UTF-8 shown as \xHH
// (printable_text), as the error text shown in the Controls window (a newer
// message replaces an older one) and wakes the main loop. Any thread.
void post_render_error(RenderState& state, const std::string& message);

// Main thread: copies the render options of `ui` into the shared scene and
// asks the render thread to reset. Samples per pass are limited to the
// sampling level so that every target stays reachable.
void request_restart(RenderState& state, const UiSettings& ui);

// Main thread: moves the target of the running render to 2^level without a
// restart. The level also goes into the shared settings (with samples per
// pass limited to it), so a restart that is pending or under way uses it
// instead of the level it was requested with.
void set_sampling_level(RenderState& state, int32_t level);

// Main thread: loads the scene at `path`, publishes it with the options of
// ctx.ui and requests a restart. On failure reports "Parse failed: ..." and
// returns false with everything left as it was.
bool open_scene(AppContext& ctx, const std::string& path);

// "Lumarin - " followed by the text after the last '/' or '\' of `path`,
// with its control bytes and malformed UTF-8 shown as \xHH (printable_text).
std::string window_title_for(const std::string& path);

// floor(log2(n)) for n > 0, -1 for n <= 0: the power of two a sample count
// has reached.
int32_t floor_log2(int64_t n);

// Average rate of a render in millions of samples per second: width x done
// x height samples in `elapsed_ns` (> 0) nanoseconds.
float msamples_per_second(int32_t width, int32_t height, int32_t done, int64_t elapsed_ns);

// 2^level as the 32-bit sample target, with the level limited to 0..30 so
// that no value of a hand-edited settings file overflows the shift.
int32_t target_for_level(int32_t level);
