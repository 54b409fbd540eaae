#pragma once
// The desktop program's shell: SDL2 window, OpenGL 3.2 core context and
// Dear ImGui; the event-driven frame loop; start-up and shutdown in order.
// main() is start_app_shell, run_frame while running, stop_app_shell.

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/file_dialog.h"
#include "gui/frame_input.h"
#include "gui/render_state.h"
#include "gui/render_window.h"
#include "gui/window_layout.h"

// Everything the main thread keeps for the whole run. Not copyable or
// movable: ctx refers to the members beside it.
struct AppShell {
    SDL_Window* window = nullptr;
    SDL_GLContext gl_context = nullptr;
    float ui_scale = 1.0f;                 // scale that fonts and theme were last built for
    unsigned int display_texture = 0;      // the picture shown in the "Render" window
    int texture_width = 0;                 // size of the picture last uploaded; 0 until then
    int texture_height = 0;
    RenderState state;                     // shared with the render thread
    std::vector<std::string> device_names;  // listed once at start-up
    UiSettings ui;
    AppContext ctx{ui, state, window};
    bool has_layout_file = false;  // Dear ImGui's layout file existed at start-up
    bool running = true;
    WindowLayout layout;           // where Controls and Render stand in the main window
    PictureView picture_view;      // where the picture sits in the Render window
    float minimum_size_scale = 0;  // ui_scale that the smallest window size was set for; 0 before
    int64_t last_frame_ns = 0;     // steady clock right after the last swap; 0 before
    int input_frames = 0;          // frames still to draw without waiting after input
    FrameInput input;              // the input events the current frame took
    std::optional<SDL_Event> held_event;  // one that waits for the next frame; the rest stay queued
    FileDialog dialog;             // a file dialog; the main window takes no input while it is open
    std::thread render_thread;
    std::atomic<bool> render_thread_ended{false};  // render_worker has returned

    AppShell() = default;
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;
};

// Brings everything up: window, context, ImGui, display texture, device
// list, settings file, the scene named by argv[1] (if any), render thread.
// Returns false, after writing the reason to standard error and releasing
// what was made, when SDL, the window or the OpenGL context cannot be
// created.
bool start_app_shell(AppShell& app, int argc, char** argv);

// One frame: waits for events (or a time-out), handles those that this
// frame can take (frame_input.h), takes the answer of a file dialog that has
// closed, uploads a new picture, draws every window and swaps.
void run_frame(AppShell& app);

// Stops and joins the render thread and any download, closes a file dialog
// that is still open, rewrites the settings file, and releases the texture,
// ImGui, the context, the window and SDL in that order. A render thread that
// has not stopped within a second is inside a device call that cannot be
// interrupted (a tile of a formula that loops for ever): it is not joined,
// and after the rest is done the process ends at once, exit status 0,
// without running destructors.
void stop_app_shell(AppShell& app);

// Handles one SDL event of the frame loop; a window move or resize sets
// `dpi_check`. While a file dialog is open, input meant for the main window
// is dropped, as a modal dialog does; releases of keys still pass, so that
// no key stays down.
void handle_event(AppShell& app, const SDL_Event& event, bool& dpi_check);

// The start-up window size: 1400 x 900, scaled by `dpi` / 96 when the DPI
// was read (dpi_known) and lies in 36..600, then limited to the usable area
// when that was read.
struct WindowSize {
    int width;
    int height;
};
WindowSize initial_window_size(bool dpi_known, float dpi, bool bounds_known, const SDL_Rect& usable);

// The smallest main window at `scale`: 960 x 600 scaled, and wide enough
// that the Controls window's first-run share holds `controls_width` pixels;
// limited to the usable area when that was read.
WindowSize minimum_window_size(float scale, float controls_width, bool bounds_known,
                               const SDL_Rect& usable);

// How long the frame loop may wait for an event, in milliseconds: 0 when a
// picture waits, 250 while rendering, 100 while the user types or holds a
// widget, else 500.
int frame_wait_ms(const RenderState& state, bool user_editing);

// How long the next frame may wait for events, in milliseconds: 0 while an
// event waits for it, and while Dear ImGui still needs frames to act on
// input (it acts on a release a frame after the press, and a window that a
// click opens appears a frame later); at most 100 while a file dialog is
// open, to take its answer soon after it closes; else frame_wait_ms.
int next_frame_wait_ms(const AppShell& app);

// Milliseconds to sleep so that frames stay at least 6 ms apart: 0 when
// enough time has passed (or no frame was drawn yet), else the rest up to
// the next whole millisecond, at least 1.
uint32_t frame_pacing_delay_ms(int64_t last_frame_ns, int64_t now_ns);
