#include "gui/app_shell.h"

#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "engine/device_choice.h"
#include "gui/controls_panel.h"
#include "gui/display_theme.h"
#include "gui/formula_downloader.h"
#include "gui/main_menu.h"
#include "gui/png_export.h"
#include "gui/render_window.h"
#include "gui/render_worker.h"
#include "gui/settings_file.h"
#include "gui/status_bar.h"
#include "scene/string_utils.h"

namespace {

// At most this many queued events are handled per wait, so a flood of
// events cannot starve the drawing.
constexpr int max_drained_events = 256;

// Frames drawn without waiting after input: Dear ImGui acts on a release one
// frame after the press, and a window opened by the action shows a frame
// after it is first laid out.
constexpr int frames_after_input = 3;

// Longest wait while a file dialog is open: its end is seen by looking.
constexpr int dialog_poll_ms = 100;

// How long a quit waits for the render thread to finish its pass.
constexpr auto render_stop_wait = std::chrono::seconds(1);

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

WindowSize start_up_window_size() {
    float dpi = 0.0f;
    const bool dpi_known = SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) == 0;
    SDL_Rect usable{};
    const bool bounds_known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    return initial_window_size(dpi_known, dpi, bounds_known, usable);
}

void create_display_texture(AppShell& app) {
    glGenTextures(1, &app.display_texture);
    glBindTexture(GL_TEXTURE_2D, app.display_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Magnified pixels stay sharp squares when zoomed in.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool layout_file_exists() {
    const char* name = ImGui::GetIO().IniFilename;
    std::error_code ec;
    return std::filesystem::exists(name != nullptr ? name : "imgui.ini", ec);
}

// Handles `event` in this frame, or keeps it for the next one when this
// frame cannot take it; returns whether it was handled.
bool take_event(AppShell& app, const SDL_Event& event, bool& dpi_check) {
    if (waits_for_next_frame(app.input, event)) {
        app.held_event = event;
        return false;
    }
    take_frame_input(app.input, event);
    handle_event(app, event, dpi_check);
    return true;
}

// Handles queued events until one has to wait; the events behind it stay
// in SDL's queue.
void drain_events(AppShell& app, bool& dpi_check) {
    SDL_Event event;
    for (int i = 0; i < max_drained_events && !app.held_event && SDL_PollEvent(&event); ++i)
        take_event(app, event, dpi_check);
}

void wait_for_events(AppShell& app, bool& dpi_check) {
    start_frame_input(app.input);
    SDL_Event event;
    const bool held = app.held_event.has_value();
    if (held) {
        event = *app.held_event;
        app.held_event.reset();
    }
    // A frame's first event is always taken.
    if (held || SDL_WaitEventTimeout(&event, next_frame_wait_ms(app))) {
        take_event(app, event, dpi_check);
        drain_events(app, dpi_check);
    }
    const uint32_t delay = frame_pacing_delay_ms(app.last_frame_ns, steady_now_ns());
    if (delay > 0) {
        SDL_Delay(delay);
        drain_events(app, dpi_check);
    }
}

// Input meant for the main window.
bool is_user_input(uint32_t type) {
    switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_DROPFILE:
        return true;
    default:
        return false;
    }
}

// Starts the file dialog that opens a scene or saves the picture, unless
// one is open already.
void start_dialog(AppShell& app, bool save) {
    if (file_dialog_open(app.dialog)) return;
    start_file_dialog(app.dialog, dialog_program, save, save ? "*.png" : "*.upr", app.state);
}

// Acts on the answer of a file dialog that has closed.
void take_dialog_answer(AppShell& app) {
    std::string path;
    if (!file_dialog_open(app.dialog) || !poll_file_dialog(app.dialog, path)) return;
    if (path.empty()) return;
    if (app.dialog.save)
        save_png_to(app.state, path);
    else
        open_scene(app.ctx, path);
}

// While a file dialog is open the main window takes no pointer input. Dear
// ImGui's backend reads the pointer's place and buttons from SDL in every
// frame, so they are taken away after it.
void hold_back_pointer(const AppShell& app) {
    if (!file_dialog_open(app.dialog)) return;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    for (bool& down : io.MouseDown) down = false;
}

// Fonts and theme follow the display's DPI after a move or resize.
void follow_display_scale(AppShell& app) {
    const float scale = display_scale(app.window);
    if (std::fabs(scale - app.ui_scale) <= 0.01f) return;
    app.ui_scale = scale;
    rebuild_ui_fonts(scale);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    apply_ui_theme(scale);
}

// Takes a newly published picture into the display texture, reallocating it
// only when the size changed. Rows are top first, and the "Render" window
// maps texture coordinate (0, 0) to its top-left corner: no flip.
void upload_picture(AppShell& app) {
    if (!app.state.image_ready.exchange(false)) return;
    std::lock_guard<std::mutex> lock(app.state.image_mutex);
    if (app.state.pixels.empty()) return;
    const int width = app.state.image_width;
    const int height = app.state.image_height;
    glBindTexture(GL_TEXTURE_2D, app.display_texture);
    if (width == app.texture_width && height == app.texture_height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        app.state.pixels.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     app.state.pixels.data());
        app.texture_width = width;
        app.texture_height = height;
    }
}

// The smallest window follows the scale. It is set within a frame, where
// the Controls window's texts can be measured: in the first frame and after
// the scale changed.
void limit_window_size(AppShell& app) {
    if (app.minimum_size_scale == app.ui_scale) return;
    app.minimum_size_scale = app.ui_scale;
    SDL_Rect usable{};
    const int display = std::max(SDL_GetWindowDisplayIndex(app.window), 0);
    const bool bounds_known = SDL_GetDisplayUsableBounds(display, &usable) == 0;
    const WindowSize size = minimum_window_size(
        app.ui_scale, controls_panel_min_width(app.device_names), bounds_known, usable);
    SDL_SetWindowMinimumSize(app.window, size.width, size.height);
}

void draw_windows(AppShell& app) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    give_pointer_to_imgui(app.input);
    hold_back_pointer(app);
    ImGui::NewFrame();

    const MenuDialogs dialogs = draw_main_menu(app.ctx, app.texture_width > 0, app.running);
    if (dialogs.open_scene) start_dialog(app, false);
    if (dialogs.save_png) start_dialog(app, true);
    draw_download_popup();
    limit_window_size(app);
    lay_out_windows(app.layout, app.has_layout_file);

    const float font_size = ImGui::GetFontSize();
    const ControlsResult controls = draw_controls_panel(app.state, app.ui, app.device_names, font_size);
    if (controls.save_png) start_dialog(app, true);
    if (controls.restart && app.state.scene_loaded.load()) request_restart(app.state, app.ui);
    if (controls.imaging_changed) {
        {
            std::lock_guard<std::mutex> lock(app.state.imaging_mutex);
            app.state.exposure = app.ui.exposure;
            app.state.contrast = app.ui.contrast;
        }
        app.state.retonemap.store(true);
    }
    draw_render_window(app.ui, app.picture_view, app.display_texture, app.texture_width,
                       app.texture_height, font_size);
    draw_status_bar(app.state, font_size, ImGui::GetMainViewport());

    ImGui::Render();
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(app.window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(app.window);
}

// `size`, cut to the usable area of the display when that was read.
WindowSize within_usable(WindowSize size, bool bounds_known, const SDL_Rect& usable) {
    if (bounds_known) {
        size.width = std::min(size.width, usable.w);
        size.height = std::min(size.height, usable.h);
    }
    return size;
}

// Joins the render thread when it ends within `wait`; returns whether it
// did. Polled, as the render thread is everywhere else.
bool join_render_thread_within(AppShell& app, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!app.render_thread_ended.load()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        SDL_Delay(5);
    }
    if (app.render_thread.joinable()) app.render_thread.join();
    return true;
}

// Ends the process while the render thread is still inside an OpenCL call:
// a running kernel cannot be cancelled, and joining the thread or releasing
// the OpenCL objects it holds (destructors, the driver's exit handlers)
// would wait for the kernel to end. Only the device's work is lost.
[[noreturn]] void end_process_now() {
    std::fflush(nullptr);  // what the engine printed
    std::_Exit(0);
}

// Without a display that can be reached SDL falls back to a video driver
// that shows nothing on any screen (off-screen rendering, the dummy
// drivers), and the program would render for nobody until it is killed.
// SDL is offered only the drivers that show a window; drivers that the user
// names in SDL_VIDEODRIVER outrank this choice.
void offer_only_windowed_video_drivers() {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string driver = SDL_GetVideoDriver(i);
        if (driver == "offscreen" || driver == "dummy" || driver == "evdev") continue;
        if (!drivers.empty()) drivers += ",";
        drivers += driver;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// "DISPLAY=:1" or "DISPLAY not set".
std::string display_variable(const char* name) {
    const char* value = std::getenv(name);
    return std::string(name) + (value != nullptr ? "=" + printable_text(value) : " not set");
}

}  // namespace

WindowSize initial_window_size(bool dpi_known, float dpi, bool bounds_known, const SDL_Rect& usable) {
    WindowSize size{1400, 900};
    if (dpi_known && dpi >= 36.0f && dpi <= 600.0f) {
        size.width = static_cast<int>(std::lround(dpi / 96.0f * 1400.0f));
        size.height = static_cast<int>(std::lround(dpi / 96.0f * 900.0f));
    }
    return within_usable(size, bounds_known, usable);
}

WindowSize minimum_window_size(float scale, float controls_width, bool bounds_known,
                               const SDL_Rect& usable) {
    WindowSize size{static_cast<int>(std::lround(960.0f * scale)),
                    static_cast<int>(std::lround(600.0f * scale))};
    const int controls_fit = static_cast<int>(std::ceil(controls_width / first_run_controls_share));
    size.width = std::max(size.width, controls_fit);
    return within_usable(size, bounds_known, usable);
}

int frame_wait_ms(const RenderState& state, bool user_editing) {
    if (state.image_ready.load()) return 0;
    if (state.scene_loaded.load() && state.spp_done.load() < state.target_spp.load()) return 250;
    if (user_editing) return 100;
    return 500;
}

int next_frame_wait_ms(const AppShell& app) {
    if (app.input_frames > 0 || app.held_event) return 0;
    const ImGuiIO& io = ImGui::GetIO();
    const bool editing = io.WantTextInput || ImGui::IsAnyItemActive();
    const int wait = frame_wait_ms(app.state, editing);
    return file_dialog_open(app.dialog) ? std::min(wait, dialog_poll_ms) : wait;
}

uint32_t frame_pacing_delay_ms(int64_t last_frame_ns, int64_t now_ns) {
    constexpr int64_t min_gap_ns = 6000000;
    const int64_t passed = now_ns - last_frame_ns;
    if (last_frame_ns == 0 || passed >= min_gap_ns) return 0;
    const int64_t rest_ms = (min_gap_ns - passed + 999999) / 1000000;
    return static_cast<uint32_t>(std::max<int64_t>(rest_ms, 1));
}

void handle_event(AppShell& app, const SDL_Event& event, bool& dpi_check) {
    if (is_user_input(event.type)) {
        if (file_dialog_open(app.dialog)) {
            if (event.type == SDL_DROPFILE) SDL_free(event.drop.file);
            if (event.type != SDL_KEYUP) return;
        } else {
            app.input_frames = frames_after_input;
        }
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    switch (event.type) {
    case SDL_QUIT:
        app.running = false;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE &&
            event.window.windowID == SDL_GetWindowID(app.window))
            app.running = false;
        if (event.window.event == SDL_WINDOWEVENT_MOVED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            dpi_check = true;
        break;
    case SDL_DROPFILE:
        open_scene(app.ctx, event.drop.file);
        SDL_free(event.drop.file);
        break;
    case SDL_DROPTEXT:
        SDL_free(event.drop.file);  // dropped text is not a scene, but SDL still hands it over to free
        break;
    case SDL_KEYDOWN:
        // F5 is the only key the program binds; menu shortcuts are labels.
        if (event.key.keysym.sym == SDLK_F5 && !ImGui::GetIO().WantCaptureKeyboard &&
            app.state.scene_loaded.load())
            request_restart(app.state, app.ui);
        break;
    default:
        break;  // the render and download threads' wake-up events among them
    }
}

bool start_app_shell(AppShell& app, int argc, char** argv) {
    offer_only_windowed_video_drivers();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::cerr << "SDL_Init: no display to show the window on (" << display_variable("DISPLAY") << ", "
                  << display_variable("WAYLAND_DISPLAY") << "): " << SDL_GetError() << "\n";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);

    const WindowSize size = start_up_window_size();
    app.window = SDL_CreateWindow("Lumarin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  size.width, size.height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (app.window == nullptr) {
        std::cerr << "SDL_CreateWindow: " << SDL_GetError() << "\n";
        SDL_Quit();
        return false;
    }
    app.gl_context = SDL_GL_CreateContext(app.window);
    if (app.gl_context == nullptr) {
        std::cerr << "SDL_GL_CreateContext: " << SDL_GetError() << "\n";
        SDL_DestroyWindow(app.window);
        app.window = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_GL_MakeCurrent(app.window, app.gl_context);
    SDL_GL_SetSwapInterval(1);  // vertical sync

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    keep_work_area_in_layout_file(app.layout);
    app.ui_scale = display_scale(app.window);
    rebuild_ui_fonts(app.ui_scale);
    apply_ui_theme(app.ui_scale);
    ImGui_ImplSDL2_InitForOpenGL(app.window, app.gl_context);
    ImGui_ImplOpenGL3_Init("#version 150");

    create_display_texture(app);
    // OpenCL is asked here, on the main thread, before the render thread exists.
    app.device_names = list_device_names();
    apply_settings(load_settings(), app.ui);
    app.state.device_name = app.ui.device_name;  // no lock: no render thread yet
    if (argc >= 2) open_scene(app.ctx, argv[1]);
    app.has_layout_file = layout_file_exists();
    app.render_thread = std::thread([&app] {
        render_worker(app.state);
        app.render_thread_ended.store(true);
    });
    return true;
}

void run_frame(AppShell& app) {
    bool dpi_check = false;
    wait_for_events(app, dpi_check);
    if (dpi_check) follow_display_scale(app);
    take_dialog_answer(app);
    upload_picture(app);
    draw_windows(app);
    app.last_frame_ns = steady_now_ns();
    if (app.input_frames > 0) --app.input_frames;
}

void stop_app_shell(AppShell& app) {
    app.state.quit.store(true);
    const bool render_stopped = join_render_thread_within(app, render_stop_wait);
    stop_formula_download();
    close_file_dialog(app.dialog);
    save_settings(settings_from_ui(app.ui));
    glDeleteTextures(1, &app.display_texture);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();  // writes the layout file
    SDL_GL_DeleteContext(app.gl_context);
    SDL_DestroyWindow(app.window);
    SDL_Quit();
    if (!render_stopped) end_process_now();
}
