// The desktop program in a real window under Xvfb: start-up, frames, the
// first-run layout, a rendered scene on screen, and an orderly shutdown.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "engine/device_choice.h"
#include "gui/app_shell.h"
#include "gui/formula_downloader.h"
#include "gui/render_worker.h"
#include "tests/gui/http_test_server.h"
#include "tests/support/skip_or_require.h"
#include "tests/support/test_device.h"

// Last: it brings in Xlib, whose macros (None, Status, ...) clash with the
// OpenCL C++ header.
#include <SDL_syswm.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A 96 x 64 Mandelbrot set with an iteration-count colouring over a
// four-colour gradient.
void write_small_scene(const fs::path& folder) {
    write_file(folder / "mandel.ufm",
               "Mandel {\ninit:\n  z = 0\nloop:\n  z = sqr(z) + #pixel\nbailout:\n  |z| < 4\n"
               "default:\n  title = \"Mandel\"\n}\n");
    write_file(folder / "iter.ucl",
               "Iter {\nfinal:\n  #index = 0.02 * #numiter\ndefault:\n  title = \"Iter\"\n}\n");
    write_file(folder / "small.upr",
               "Small {\nfractal:\n  title=\"Small\" width=96 height=64 layers=1\nlayer:\n"
               "  caption=\"Background\" opacity=100\nmapping:\n  center=-0.5/0 magn=1\n"
               "formula:\n  maxiter=100 filename=\"mandel.ufm\" entry=\"Mandel\"\n"
               "inside:\n  transfer=none solid=4278190080\n"
               "outside:\n  transfer=linear filename=\"iter.ucl\" entry=\"Iter\"\n"
               "gradient:\n  smooth=yes index=0 color=16711680 index=100 color=65280"
               " index=200 color=255 index=300 color=16776960\n}\n");
}

// A scene whose formula runs two nested loops that never end by themselves.
// Each `while` stops after MAX_FORMULA_LOOP_ITERS (10,000) rounds, so one
// iteration takes 10^8 rounds, and a million iterations per pixel keep a
// tile running far longer than any test.
void write_endless_scene(const fs::path& folder) {
    write_file(folder / "endless.ufm",
               "Endless {\ninit:\n  z = 0\nloop:\n  while 1\n    while 1\n      z = z * 0.5 + #pixel\n"
               "    endwhile\n  endwhile\nbailout:\n  |z| < 4\ndefault:\n  title = \"Endless\"\n}\n");
    write_file(folder / "endless.upr",
               "Endless {\nfractal:\n  title=\"Endless\" width=64 height=48 layers=1\nlayer:\n"
               "  caption=\"Background\" opacity=100\nmapping:\n  center=0/0 magn=1\n"
               "formula:\n  maxiter=1000000 filename=\"endless.ufm\" entry=\"Endless\"\n"
               "inside:\n  transfer=none solid=4278190080\noutside:\n  transfer=none solid=4278190080\n"
               "gradient:\n  smooth=yes index=0 color=16711680 index=200 color=255\n}\n");
}


// The first line that `command` prints.
std::string first_output_line(const std::string& command) {
    std::string line;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[256];
        if (fgets(buffer, sizeof buffer, out) != nullptr) line = buffer;
        pclose(out);
    }
    return line.substr(0, line.find('\n'));
}

// Whether `child` ends within `wait`; its wait status goes to `status`.
bool ends_within(pid_t child, std::chrono::seconds wait, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child) return true;
        usleep(50000);
    }
    return false;
}

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top first

    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// What the screen shows now, taken by ImageMagick's import from the X server
// like a person's screenshot, saved as `path`.
Screenshot take_screenshot(const fs::path& path) {
    Screenshot shot;
    const std::string command = "import -window root '" + path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return shot;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &shot.width, &shot.height, &channels, 4);
    if (data == nullptr) return shot;
    shot.rgba.assign(data, data + static_cast<size_t>(shot.width) * shot.height * 4);
    stbi_image_free(data);
    return shot;
}

size_t distinct_colours(const Screenshot& shot) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i < shot.rgba.size(); i += 4)
        colours.insert(shot.rgba[i] | shot.rgba[i + 1] << 8 | shot.rgba[i + 2] << 16);
    return colours.size();
}

// The screen rectangle in which the last frame drew `texture`.
ImRect drawn_rect_of(unsigned int texture) {
    ImRect rect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.TextureId != reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture))) continue;
            for (unsigned int i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
                rect.Add(v.pos);
            }
        }
    }
    return rect;
}

// Whether a screen pixel shows picture pixel (x, y) of a `width` x `height`
// RGBA picture. A picture placed on a half pixel lands between screen
// pixels, so a screen pixel may blend the picture pixel with its neighbours:
// each of its channels lies within their range.
bool screen_shows(const uint8_t* screen, const std::vector<uint8_t>& picture, int width, int height,
                  int x, int y) {
    for (int channel = 0; channel < 3; ++channel) {
        int low = 255;
        int high = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = std::clamp(x + dx, 0, width - 1);
                const int py = std::clamp(y + dy, 0, height - 1);
                const int value = picture[(static_cast<size_t>(py) * width + px) * 4 + channel];
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
        if (screen[channel] + 2 < low || screen[channel] > high + 2) return false;
    }
    return true;
}

// Sends pointer input through the X server, as a person's mouse would.
void xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The picture pane inside the "Render" window.
ImGuiWindow* picture_pane() {
    ImGuiWindow* render = ImGui::FindWindowByName("Render");
    if (render == nullptr || render->DC.ChildWindows.empty()) return nullptr;
    return render->DC.ChildWindows[0];
}

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("lumarin_shell_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "config" / "lumarin");
        previous_folder = fs::current_path();
        previous_path = getenv("PATH");
        fs::current_path(folder);  // Dear ImGui's layout file goes here
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // The X display or nothing: SDL would otherwise fall back to an
        // off-screen window that no pointer or screenshot reaches.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        const std::vector<std::string> devices = list_device_names();
        first_settings = "sampling_level=2\ntile_size_log2=5\nstale_key=1\ndevice_name=" +
                         (devices.empty() ? std::string() : devices[0]) + "\n";
        write_file(settings_path(), first_settings);
    }
    void TearDown() override {
        if (app.render_thread.joinable()) stop_app_shell(app);  // after a failed assertion
        fs::current_path(previous_folder);
        setenv("PATH", previous_path.c_str(), 1);
        fs::remove_all(folder);
    }
    fs::path settings_path() const { return folder / "config" / "lumarin" / "settings.conf"; }

    // Runs frames until `done` holds, at most `limit` of them. Each frame is
    // woken at once instead of waiting for its time-out.
    template <typename Done>
    bool run_frames_until(int limit, Done done) {
        for (int i = 0; i < limit && app.running; ++i) {
            wake_main_loop();
            run_frame(app);
            if (done()) return true;
        }
        return false;
    }

    // Moves the pointer to a point given in window coordinates and runs
    // frames until Dear ImGui has seen it there. SDL's warp moves the X
    // pointer and tells SDL that it moved, which a synthetic xdotool motion
    // does not always do. Dear ImGui reads the pointer only while the window
    // has the keyboard focus, which Xvfb (no window manager) may not have
    // given it yet under load, so focus and warp are repeated until seen.
    void move_pointer(ImVec2 point) {
        const int px = static_cast<int>(point.x);
        const int py = static_cast<int>(point.y);
        int frame = 0;
        EXPECT_TRUE(run_frames_until(1000, [&] {
            if (frame++ % 10 == 0) {
                SDL_SetWindowInputFocus(app.window);
                SDL_WarpMouseInWindow(app.window, px, py);
            }
            const ImVec2 seen = ImGui::GetIO().MousePos;
            return seen.x == px && seen.y == py;
        })) << "pointer seen at " << ImGui::GetIO().MousePos.x << "," << ImGui::GetIO().MousePos.y
            << " not " << px << "," << py;
    }

    // Presses and releases `key` in separate frames: this Dear ImGui reads
    // whether a key is down once per frame, so a press and release handled
    // in one frame would go unseen.
    void press_key(const std::string& key) {
        const SDL_Scancode code = SDL_GetScancodeFromName(key.c_str());
        xdotool("keydown " + key);
        EXPECT_TRUE(run_frames_until(200, [&] { return ImGui::GetIO().KeysDown[code]; })) << key;
        xdotool("keyup " + key);
        EXPECT_TRUE(run_frames_until(200, [&] { return !ImGui::GetIO().KeysDown[code]; })) << key;
    }

    // A few frames, so that what was drawn or set in one is laid out.
    void run_frames(int count) {
        run_frames_until(count, [] { return false; });
    }

    // Starts the shell with the small scene and runs frames until its render
    // has finished and the last picture is on screen.
    bool render_small_scene() {
        write_small_scene(folder);
        if (!start((folder / "small.upr").string())) return false;
        return finished_render(3000);
    }
    bool finished_render(int limit) {
        return run_frames_until(limit, [&] {
            return app.state.spp_done.load() >= app.state.target_spp.load() && app.texture_width > 0 &&
                   !app.state.image_ready.load();
        });
    }

    // Resizes the main window from outside, as a window manager would, and
    // runs frames until Dear ImGui has laid out a frame at the new size.
    void resize_main_window(int width, int height) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(app.window, &info)) << SDL_GetError();
        xdotool("windowsize " + std::to_string(info.info.x11.window) + " " + std::to_string(width) +
                " " + std::to_string(height));
        EXPECT_TRUE(run_frames_until(200, [&] {
            const ImVec2 size = ImGui::GetMainViewport()->Size;
            return size.x == width && size.y == height;
        })) << "the main window did not become " << width << " x " << height;
        run_frames(2);
    }

    // Checks that Controls covers `width_share` and `height_share` of the
    // work area from its top-left corner, Render the rest of the width to
    // the bottom, and the status bar the bottom of the main window; and that
    // the screen shows the main window with only the windows' rounded corners
    // bare, and the status bar's text.
    void expect_layout(const char* what, float width_share, float height_share) {
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        const ImRect work(viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                                    viewport->WorkPos.y + viewport->WorkSize.y));
        const ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
        const ImGuiWindow* render = ImGui::FindWindowByName("Render");
        const ImGuiWindow* status = ImGui::FindWindowByName("##StatusBar");
        ASSERT_TRUE(controls && render && status);
        EXPECT_NEAR(controls->Pos.x, work.Min.x, 1.0f) << what;
        EXPECT_NEAR(controls->Pos.y, work.Min.y, 1.0f) << what;
        EXPECT_NEAR(controls->Size.x, work.GetWidth() * width_share, 1.0f) << what;
        EXPECT_NEAR(controls->Size.y, work.GetHeight() * height_share, 1.0f) << what;
        EXPECT_EQ(render->Pos.x, controls->Pos.x + controls->Size.x) << what;
        EXPECT_NEAR(render->Pos.x + render->Size.x, work.Max.x, 1.0f) << what;
        EXPECT_NEAR(render->Pos.y + render->Size.y, work.Max.y, 1.0f) << what;
        EXPECT_LE(render->Pos.y + render->Size.y, status->Pos.y + 1.0f) << what;
        EXPECT_EQ(status->Pos.y + status->Size.y, viewport->Pos.y + viewport->Size.y) << what;

        // On screen: the main window shows the clear colour only at the
        // windows' rounded corners, and the status bar shows its text. The
        // X server may show the frame a little later under load: the layout
        // stands still, so the screen is looked at again for a while.
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(app.window, &left, &top);
        const int width = static_cast<int>(viewport->Size.x);
        const int height = static_cast<int>(viewport->Size.y);
        int uncovered = 0;
        int status_text = 0;
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attempt > 0) run_frames(2);
            const Screenshot shot = take_screenshot(folder / "layout.png");
            ASSERT_FALSE(shot.rgba.empty()) << "no screenshot";
            ASSERT_LE(left + width, shot.width);
            ASSERT_LE(top + height, shot.height);
            uncovered = 0;
            status_text = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint8_t* pixel = shot.at(left + x, top + y);
                    if (std::abs(pixel[0] - 26) <= 2 && std::abs(pixel[1] - 26) <= 2 &&
                        std::abs(pixel[2] - 31) <= 2)
                        ++uncovered;
                    if (y >= status->Pos.y && pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200)
                        ++status_text;
                }
            }
            if (uncovered < 100 && status_text > 50) break;
        }
        EXPECT_LT(uncovered, 100) << what << ": parts of the main window show no window";
        EXPECT_GT(status_text, 50) << what << ": no status bar text";
    }

    std::vector<uint8_t> published_picture() {
        std::lock_guard<std::mutex> lock(app.state.image_mutex);
        return app.state.pixels;
    }

    // Checks that the screen shows the small scene's picture, at 1:1, where
    // the last frame drew it. The X server may show the last frame a little
    // later under load; the picture stands still, so the screen is looked at
    // again for a while.
    void expect_picture_on_screen(const std::string& what) {
        const std::vector<uint8_t> picture = published_picture();
        const ImRect rect = drawn_rect_of(app.display_texture);
        ASSERT_FLOAT_EQ(rect.GetWidth(), 96.0f) << what;
        ASSERT_FLOAT_EQ(rect.GetHeight(), 64.0f) << what;
        int window_x = 0;
        int window_y = 0;
        SDL_GetWindowPosition(app.window, &window_x, &window_y);
        const int left = window_x + static_cast<int>(std::floor(rect.Min.x));
        const int top = window_y + static_cast<int>(std::floor(rect.Min.y));
        int matching = 0;
        for (int attempt = 0; attempt < 20 && matching <= 96 * 64 * 9 / 10; ++attempt) {
            if (attempt > 0) run_frames(2);
            const Screenshot shot = take_screenshot(folder / "scene.png");
            ASSERT_FALSE(shot.rgba.empty()) << "no screenshot";
            ASSERT_LE(left + 96, shot.width);
            ASSERT_LE(top + 64, shot.height);
            matching = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 96; ++x)
                    if (screen_shows(shot.at(left + x, top + y), picture, 96, 64, x, y)) ++matching;
        }
        EXPECT_GT(matching, 96 * 64 * 9 / 10) << what << ": the screen does not show the picture";
    }

    // Checks that the last frame drew the picture with its centre at the
    // centre of the picture pane's inside (whole pixels: within one), on the
    // axes named.
    void expect_centred(const std::string& what, bool on_x = true, bool on_y = true) {
        const ImRect rect = drawn_rect_of(app.display_texture);
        const ImGuiWindow* pane = picture_pane();
        ASSERT_NE(pane, nullptr);
        const ImVec2 centre = pane->InnerRect.GetCenter();
        if (on_x) {
            EXPECT_NEAR(rect.GetCenter().x, centre.x, 1.0f) << what << ": not centred across";
        }
        if (on_y) {
            EXPECT_NEAR(rect.GetCenter().y, centre.y, 1.0f) << what << ": not centred down";
        }
    }

    // The middle of the "File" label, the first in the main menu bar.
    ImVec2 file_menu_label() {
        const ImGuiWindow* bar = ImGui::FindWindowByName("##MainMenuBar");
        EXPECT_NE(bar, nullptr);
        if (bar == nullptr) return ImVec2(0, 0);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float start = std::max({bar->WindowPadding.x, style.ItemSpacing.x,
                                      style.DisplaySafeAreaPadding.x}) +
                            std::floor(style.ItemSpacing.x / 2);
        return ImVec2(std::floor(bar->Pos.x + start + ImGui::CalcTextSize("File").x / 2),
                      std::floor(bar->Pos.y + bar->Size.y / 2));
    }

    // The middle of `window`'s title bar, on whole pixels.
    static ImVec2 title_bar_of(const ImGuiWindow* window) {
        return ImVec2(std::floor(window->Pos.x + window->Size.x / 2),
                      std::floor(window->Pos.y + window->TitleBarHeight() / 2));
    }

    // The File menu when the last frame showed it, else nullptr.
    static const ImGuiWindow* shown_file_menu() {
        const ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
        return menu != nullptr && menu->Active && !menu->Hidden ? menu : nullptr;
    }

    // Input events for the main window, made as SDL makes them.
    SDL_Event key_event(uint32_t type, SDL_Scancode code) const {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = SDL_GetWindowID(app.window);
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        return event;
    }
    SDL_Event text_event(const char* text) const {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(app.window);
        std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
        return event;
    }
    SDL_Event motion_event(ImVec2 at) const {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(app.window);
        event.motion.x = static_cast<int32_t>(at.x);
        event.motion.y = static_cast<int32_t>(at.y);
        return event;
    }
    SDL_Event button_event(uint32_t type, ImVec2 at) const {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(app.window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = static_cast<int32_t>(at.x);
        event.button.y = static_cast<int32_t>(at.y);
        return event;
    }
    // The pointer moved to `at` and the left button clicked there.
    std::vector<SDL_Event> click_events(ImVec2 at) const {
        return {motion_event(at), button_event(SDL_MOUSEBUTTONDOWN, at), button_event(SDL_MOUSEBUTTONUP, at)};
    }

    // Hands `events` to the program all at once, as SDL hands over the input
    // that arrived while a frame took long, and runs frames until the
    // program would wait for more.
    void deliver_together(std::vector<SDL_Event> events) {
        for (SDL_Event& event : events) ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        run_frame(app);
        for (int frame = 0; frame < 100 && app.running && next_frame_wait_ms(app) == 0; ++frame) run_frame(app);
    }

    // Waits until SDL holds `count` mouse button events that the program has
    // not handled yet: a click sent from outside has fully arrived.
    void wait_for_queued_buttons(int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            SDL_PumpEvents();
            SDL_Event events[8];
            if (SDL_PeepEvents(events, 8, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) >= count)
                return;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << count << " button events did not reach the program";
            SDL_Delay(5);
        }
    }

    // The screen's rows `top` to `bottom` of the main window, as a person
    // sees them now.
    std::vector<uint8_t> screen_rows(int top, int bottom) {
        int left = 0;
        int window_top = 0;
        SDL_GetWindowPosition(app.window, &left, &window_top);
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(app.window, &width, &height);
        const Screenshot shot = take_screenshot(folder / "rows.png");
        std::vector<uint8_t> rows;
        if (shot.rgba.empty() || left + width > shot.width || window_top + bottom > shot.height)
            return rows;
        for (int y = top; y < bottom; ++y)
            rows.insert(rows.end(), shot.at(left, window_top + y), shot.at(left + width, window_top + y));
        return rows;
    }

    // Starts the shell as the program would be with `scene` (none when empty).
    // When several window tests start at once, SDL now and then cannot reach
    // the X server for a moment (see SetUp): it is asked again.
    bool start(const std::string& scene) {
        std::string program = "lumarin-gui";
        std::string argument = scene;
        char* argv[] = {program.data(), argument.data(), nullptr};
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (start_app_shell(app, scene.empty() ? 1 : 2, argv)) return true;
            usleep(200000);
        }
        return false;
    }

    // Where File and its Quit item are, in window coordinates: measured on
    // this shell's own window, which lumarin-gui's equals (same display,
    // size and scale), and checked by quitting with them. The settings and
    // layout files are then put back as they were.
    struct MenuPoints {
        ImVec2 file;
        ImVec2 quit;
    };
    MenuPoints file_quit_points() {
        MenuPoints points{};
        EXPECT_TRUE(start(""));
        run_frames(3);
        points.file = file_menu_label();
        move_pointer(points.file);
        xdotool("click 1");
        EXPECT_TRUE(run_frames_until(200, [] { return shown_file_menu() != nullptr; })) << "no File menu";
        if (const ImGuiWindow* menu = shown_file_menu()) {
            // Quit is the menu's last line.
            const float x = menu->Pos.x + menu->WindowPadding.x + ImGui::CalcTextSize("Quit").x / 2;
            const float y = menu->Pos.y + menu->Size.y - menu->WindowPadding.y - ImGui::GetFontSize() / 2;
            points.quit = ImVec2(std::floor(x), std::floor(y));
            move_pointer(points.quit);
            xdotool("click 1");
            run_frames_until(200, [&] { return !app.running; });
        }
        EXPECT_FALSE(app.running) << "File > Quit was not clicked";
        stop_app_shell(app);
        write_file(settings_path(), first_settings);
        fs::remove(folder / "imgui.ini");
        return points;
    }

    // Starts lumarin-gui on the endless scene and waits until its first tile
    // runs: PoCL compiles a kernel's work-group function at its first
    // enqueue and keeps it in its cache folder as render_scene.so. Returns
    // the process id, or 0 when the tile did not start.
    pid_t start_endless_program() {
        write_endless_scene(folder);
        const fs::path cache = folder / "pocl";
        std::vector<std::string> environment{"POCL_CACHE_DIR=" + cache.string()};
        for (char** name = environ; *name != nullptr; ++name)
            if (std::string(*name).rfind("POCL_CACHE_DIR=", 0) != 0) environment.push_back(*name);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string scene = (folder / "endless.upr").string();

        const pid_t child = fork();
        if (child == 0) {
            execle(LUMARIN_GUI_PROGRAM, "lumarin-gui", scene.c_str(), static_cast<char*>(nullptr), envp.data());
            _exit(127);
        }
        EXPECT_GT(child, 0);
        if (child <= 0) return 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename() == "render_scene.so") return child;
            usleep(50000);
        }
        ADD_FAILURE() << "the first tile did not start";
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 0;
    }

    // Makes `request` of the program once: it must end within a few seconds
    // (a quit waits at most a second for the render thread), with status 0
    // after rewriting the settings file. A program still running then is
    // killed.
    void expect_quit_ends_program(pid_t child, const std::function<void()>& request) {
        request();
        int status = 0;
        const bool ended = ends_within(child, std::chrono::seconds(5), status);
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        ASSERT_TRUE(ended) << "still running 5 s after the quit request";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string settings = read_file(settings_path());
        EXPECT_EQ(settings.find("stale_key"), std::string::npos) << settings;
        EXPECT_NE(settings.find("sampling_level=2\n"), std::string::npos) << settings;
    }

    std::string first_settings;  // what SetUp wrote into the settings file
    fs::path folder;
    fs::path previous_folder;
    std::string previous_path;
    AppShell app;
};

TEST_F(ShellWindowTest, StartsWithoutASceneAndPlacesTheWindowsAtFirstStart) {
    ASSERT_TRUE(start(""));
    EXPECT_FALSE(app.has_layout_file);
    EXPECT_EQ(app.ui.sampling_level, 2);  // from the settings file
    EXPECT_EQ(app.state.device_name, app.ui.device_name);
    // Already in the first frame the two windows stand side by side.
    run_frames(1);
    {
        const ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
        const ImGuiWindow* render = ImGui::FindWindowByName("Render");
        ASSERT_NE(controls, nullptr);
        ASSERT_NE(render, nullptr);
        EXPECT_FALSE(render->Rect().Overlaps(controls->Rect()));
    }
    run_frames(3);

    EXPECT_STREQ(SDL_GetWindowTitle(app.window), "Lumarin");
    EXPECT_EQ(app.texture_width, 0);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
    const ImGuiWindow* render = ImGui::FindWindowByName("Render");
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(render, nullptr);
    // Dear ImGui keeps window positions and sizes on whole pixels.
    EXPECT_NEAR(controls->Pos.x, viewport->WorkPos.x, 1.0f);
    EXPECT_NEAR(controls->Pos.y, viewport->WorkPos.y, 1.0f);
    EXPECT_NEAR(controls->Size.x, viewport->WorkSize.x * 0.28f, 1.0f);
    EXPECT_NEAR(render->Pos.x, viewport->WorkPos.x + viewport->WorkSize.x * 0.28f, 1.0f);
    EXPECT_NEAR(render->Pos.y + render->Size.y, viewport->WorkPos.y + viewport->WorkSize.y, 1.0f);
    EXPECT_GT(viewport->WorkPos.y, viewport->Pos.y);  // below the menu bar

    const Screenshot shot = take_screenshot(folder / "no_scene.png");
    EXPECT_GT(distinct_colours(shot), 8u) << "an empty window";

    stop_app_shell(app);
    EXPECT_EQ(read_file(settings_path()),
              "device_name=" + app.ui.device_name +
                  "\nprecision=single\nsamples_per_pass_log2=0\nsampling_level=2\ntile_size_log2=5\n");
    EXPECT_TRUE(fs::exists(folder / "imgui.ini"));
}

TEST_F(ShellWindowTest, ASceneThatFailsToLoadIsReportedAndTheProgramGoesOn) {
    write_file(folder / "broken.upr", "Broken {\nfractal:\n  width=x\nlayer:\n}\n");
    ASSERT_TRUE(start((folder / "broken.upr").string()));
    run_frames(3);
    EXPECT_TRUE(app.state.error_flag.load());
    {
        std::lock_guard<std::mutex> lock(app.state.error_mutex);
        EXPECT_EQ(app.state.error_message.rfind("Parse failed: ", 0), 0u) << app.state.error_message;
    }
    EXPECT_FALSE(app.state.scene_loaded.load());
    EXPECT_TRUE(app.running);
    EXPECT_STREQ(SDL_GetWindowTitle(app.window), "Lumarin");
    stop_app_shell(app);
}

// The title shows the scene's file name as plain text: its control bytes
// and malformed UTF-8 as \xHH, never raw to the window manager.
TEST_F(ShellWindowTest, TheTitleShowsTheFileNameAsPlainText) {
    write_small_scene(folder);
    const std::string name = "bell\x07\x1b]0;x\x1b[2J\xff.upr";
    fs::copy_file(folder / "small.upr", folder / name);
    ASSERT_TRUE(start((folder / name).string()));
    EXPECT_STREQ(SDL_GetWindowTitle(app.window), "Lumarin - bell\\x07\\x1b]0;x\\x1b[2J\\xff.upr");
    stop_app_shell(app);
}

TEST_F(ShellWindowTest, ShowsTheRenderedSceneInTheRenderWindow) {
    if (test_device_or_skip().empty()) return;
    write_small_scene(folder);
    ASSERT_TRUE(start((folder / "small.upr").string()));
    EXPECT_STREQ(SDL_GetWindowTitle(app.window), "Lumarin - small.upr");

    const bool finished = finished_render(3000);
    {
        std::lock_guard<std::mutex> lock(app.state.error_mutex);
        EXPECT_FALSE(app.state.error_flag.load()) << app.state.error_message;
    }
    ASSERT_TRUE(finished) << "the render did not finish";
    EXPECT_EQ(app.state.spp_done.load(), 4);
    EXPECT_EQ(app.texture_width, 96);
    EXPECT_EQ(app.texture_height, 64);

    // The picture is drawn at 1:1 where the last frame put the texture, and
    // the screen there shows the published pixels.
    const ImRect rect = drawn_rect_of(app.display_texture);
    ASSERT_FLOAT_EQ(rect.GetWidth(), 96.0f);
    ASSERT_FLOAT_EQ(rect.GetHeight(), 64.0f);
    const ImGuiWindow* render = ImGui::FindWindowByName("Render");
    ASSERT_NE(render, nullptr);
    EXPECT_TRUE(render->Rect().Contains(rect));
    const std::vector<uint8_t> picture = published_picture();
    std::set<uint32_t> colours;
    for (size_t i = 0; i < picture.size(); i += 4)
        colours.insert(picture[i] | picture[i + 1] << 8 | picture[i + 2] << 16);
    EXPECT_GT(colours.size(), 8u) << "the rendered picture is flat";
    expect_picture_on_screen("1:1");

    // F5 restarts the render.
    move_pointer(rect.GetCenter());
    const int64_t first_start = app.state.start_ns.load();
    xdotool("key F5");
    EXPECT_TRUE(run_frames_until(400, [&] { return app.state.start_ns.load() != first_start; }));

    // Wheel steps over the picture zoom in up to 16:1 and no further.
    move_pointer(rect.GetCenter());
    for (float expected : {2.0f, 4.0f, 8.0f, 16.0f}) {
        xdotool("click 4");
        EXPECT_TRUE(run_frames_until(200, [&] { return app.ui.zoom == expected; })) << expected;
    }
    xdotool("click 4");
    run_frames(20);
    EXPECT_EQ(app.ui.zoom, 16.0f);
    EXPECT_FLOAT_EQ(drawn_rect_of(app.display_texture).GetWidth(), 96.0f * 16);

    // Dragging with the left button pans; the right button does not.
    ImGuiWindow* pane = picture_pane();
    ASSERT_NE(pane, nullptr);
    const ImVec2 centre = pane->Rect().GetCenter();
    move_pointer(centre);
    run_frames(3);
    const ImVec2 before = pane->Scroll;
    xdotool("mousedown 3");
    run_frames(5);
    move_pointer(ImVec2(centre.x - 40, centre.y - 30));
    xdotool("mouseup 3");
    run_frames(5);
    EXPECT_FLOAT_EQ(pane->Scroll.x, before.x);
    EXPECT_FLOAT_EQ(pane->Scroll.y, before.y);
    move_pointer(centre);
    xdotool("mousedown 1");
    EXPECT_TRUE(run_frames_until(200, [] { return ImGui::GetIO().MouseDown[0]; }));
    move_pointer(ImVec2(centre.x - 40, centre.y - 30));
    xdotool("mouseup 1");
    EXPECT_TRUE(run_frames_until(200, [] { return !ImGui::GetIO().MouseDown[0]; }));
    run_frames(3);
    EXPECT_FLOAT_EQ(pane->Scroll.x, std::min(before.x + 40, pane->ScrollMax.x));
    EXPECT_FLOAT_EQ(pane->Scroll.y, std::min(before.y + 30, pane->ScrollMax.y));
    stop_app_shell(app);
}

// The main window resized smaller and larger: the two windows keep their
// share of the area between the menu bar and the status bar, a share that
// the user set included, and the screen shows the status bar and both
// windows with no part of the main window left uncovered.
TEST_F(ShellWindowTest, TheWindowsKeepTheirShareOfTheResizedMainWindow) {
    ASSERT_TRUE(start(""));
    run_frames(3);
    int min_width = 0;
    int min_height = 0;
    SDL_GetWindowMinimumSize(app.window, &min_width, &min_height);
    ASSERT_GT(min_width, 0);

    resize_main_window(min_width, min_height);
    expect_layout("smallest", 0.28f, 1.0f);
    resize_main_window(1600, 1000);
    expect_layout("larger", 0.28f, 1.0f);

    // The user makes Controls wider (Render keeps its place and lies under
    // it); from then on that is its share.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetWindowSize("Controls",
                         ImVec2(std::round(viewport->WorkSize.x * 0.4f), viewport->WorkSize.y));
    run_frames(2);
    resize_main_window(1300, 800);
    const ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
    EXPECT_NEAR(controls->Size.x, viewport->WorkSize.x * 0.4f, 1.0f);
    EXPECT_NEAR(controls->Size.y, viewport->WorkSize.y, 1.0f);
    stop_app_shell(app);
}

// A layout file from a run that ended in a larger main window: the windows
// keep their share of it in this run's main window, and the file written at
// the end holds the work area that they were fitted to.
TEST_F(ShellWindowTest, ASavedLayoutIsScaledToTheMainWindow) {
    write_file(folder / "imgui.ini",
               "[Window][Controls]\nPos=0,23\nSize=600,946\nCollapsed=0\n\n"
               "[Window][Render]\nPos=600,23\nSize=1400,946\nCollapsed=0\n\n"
               "[Lumarin][WorkArea]\nPos=0,23\nSize=2000,946\n\n");
    ASSERT_TRUE(start(""));
    EXPECT_TRUE(app.has_layout_file);
    run_frames(3);
    expect_layout("restored", 0.3f, 1.0f);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    std::ostringstream entry;
    entry << "[Lumarin][WorkArea]\nPos=" << viewport->WorkPos.x << "," << viewport->WorkPos.y
          << "\nSize=" << viewport->WorkSize.x << "," << viewport->WorkSize.y << "\n";
    stop_app_shell(app);
    const std::string saved = read_file(folder / "imgui.ini");
    EXPECT_NE(saved.find(entry.str()), std::string::npos) << saved;
}

// At 1600 x 1000 and at the smallest size the program allows, the Controls
// window shows its labels and the chosen device's name in full: nothing in
// it reaches past its visible area, and the device combo leaves room for the
// whole name beside its arrow.
TEST_F(ShellWindowTest, ControlsLabelsAndTheDeviceNameCanBeRead) {
    ASSERT_TRUE(start(""));
    if (app.ui.device_name.empty()) {
        skip_unless_required("no OpenCL device found", "LUMARIN_REQUIRE_DEVICE");
        return;
    }
    run_frames(3);
    int min_width = 0;
    int min_height = 0;
    SDL_GetWindowMinimumSize(app.window, &min_width, &min_height);
    for (const auto& [width, height] : {std::pair{1600, 1000}, std::pair{min_width, min_height}}) {
        resize_main_window(width, height);
        const ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
        ASSERT_NE(controls, nullptr);
        EXPECT_LE(controls->DC.CursorMaxPos.x, controls->InnerClipRect.Max.x)
            << width << " x " << height << ": a text reaches past the window";
        const float name_width = ImGui::CalcTextSize(app.ui.device_name.c_str()).x;
        EXPECT_LE(name_width + ImGui::GetStyle().FramePadding.x,
                  controls->WorkRect.GetWidth() - ImGui::GetFrameHeight())
            << width << " x " << height << ": the device name is cut off";
    }
    stop_app_shell(app);
}

// A picture smaller than the pane sits in its middle: at 1:1, after the
// main window grew, and after wheel steps took it past the pane's size and
// back, with the cursor away from the pane's centre.
TEST_F(ShellWindowTest, ASmallPictureIsCentredInThePane) {
    if (test_device_or_skip().empty()) return;
    ASSERT_TRUE(render_small_scene()) << "the render did not finish";
    expect_centred("1:1");
    expect_picture_on_screen("1:1");
    resize_main_window(1600, 1000);
    expect_centred("resized");
    expect_picture_on_screen("resized");

    const ImRect start_rect = drawn_rect_of(app.display_texture);
    move_pointer(ImVec2(std::floor(start_rect.Min.x) + 70, std::floor(start_rect.Min.y) + 20));
    const ImVec2 pane_size = picture_pane()->InnerRect.GetSize();
    for (float zoom : {2.0f, 4.0f, 8.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f}) {
        xdotool(zoom > app.ui.zoom ? "click 4" : "click 5");
        ASSERT_TRUE(run_frames_until(200, [&] { return app.ui.zoom == zoom; })) << zoom;
    }
    ASSERT_GT(96.0f * 16, pane_size.x) << "the picture never outgrew the pane";
    run_frames(2);
    expect_centred("zoomed in and out");
    expect_picture_on_screen("zoomed in and out");
    stop_app_shell(app);
}

// Wheel steps with the cursor on one spot of the picture, in past the pane's
// size and out again: while the picture fits the pane on an axis it is
// centred on it; where it is longer, the picture point under the cursor
// stays under it, by the program's own placing of the picture and on the
// screen.
TEST_F(ShellWindowTest, WheelZoomKeepsThePictureSpotUnderTheCursor) {
    if (test_device_or_skip().empty()) return;
    ASSERT_TRUE(render_small_scene()) << "the render did not finish";
    const std::vector<uint8_t> picture = published_picture();
    // A spot away from the picture's centre, on the picture at every zoom.
    ImRect rect = drawn_rect_of(app.display_texture);
    const ImVec2 cursor(std::floor(rect.Min.x) + 70, std::floor(rect.Min.y) + 20);
    move_pointer(cursor);

    bool anchored = false;
    for (float zoom : {2.0f, 4.0f, 8.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f}) {
        // The picture point under the cursor before the step, in picture pixels.
        const ImVec2 spot((cursor.x - rect.Min.x) / app.ui.zoom, (cursor.y - rect.Min.y) / app.ui.zoom);
        xdotool(zoom > app.ui.zoom ? "click 4" : "click 5");
        ASSERT_TRUE(run_frames_until(200, [&] { return app.ui.zoom == zoom; })) << zoom;
        run_frames(2);
        rect = drawn_rect_of(app.display_texture);
        ASSERT_FLOAT_EQ(rect.GetWidth(), 96.0f * zoom);
        const ImVec2 pane = picture_pane()->InnerRect.GetSize();
        const bool fits_x = rect.GetWidth() <= pane.x;
        const bool fits_y = rect.GetHeight() <= pane.y;
        expect_centred("zoom " + zoom_label(zoom), fits_x, fits_y);
        if (!fits_x) {
            EXPECT_NEAR(rect.Min.x + spot.x * zoom, cursor.x, 1.5f) << "zoom " << zoom;
        }
        if (!fits_y) {
            EXPECT_NEAR(rect.Min.y + spot.y * zoom, cursor.y, 1.5f) << "zoom " << zoom;
        }
        if (fits_x || fits_y) continue;
        anchored = true;

        // The X server may show the frame a little later under load.
        int left = 0;
        int top = 0;
        SDL_GetWindowPosition(app.window, &left, &top);
        bool shown = false;
        for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
            if (attempt > 0) run_frames(2);
            const Screenshot shot = take_screenshot(folder / "zoom.png");
            ASSERT_FALSE(shot.rgba.empty()) << "no screenshot";
            const uint8_t* under = shot.at(left + static_cast<int>(cursor.x), top + static_cast<int>(cursor.y));
            shown = screen_shows(under, picture, 96, 64, static_cast<int>(spot.x), static_cast<int>(spot.y));
        }
        EXPECT_TRUE(shown) << "zoom " << zoom << ": the screen under the cursor does not show the spot";

        // At the largest zoom a wheel step up neither zooms nor scrolls.
        const ImVec2 scroll = picture_pane()->Scroll;
        xdotool("click 4");
        run_frames(10);
        EXPECT_EQ(app.ui.zoom, 16.0f);
        EXPECT_EQ(picture_pane()->Scroll.x, scroll.x);
        EXPECT_EQ(picture_pane()->Scroll.y, scroll.y);
    }
    EXPECT_TRUE(anchored) << "the picture never outgrew the pane";
    stop_app_shell(app);
}

// A width typed as "8", then "80", then Enter: nothing restarts while the
// field holds the number being typed, and Enter restarts the render once,
// at 80 pixels.
TEST_F(ShellWindowTest, ATypedWidthRestartsOnceWhenCommitted) {
    if (test_device_or_skip().empty()) return;
    ASSERT_TRUE(render_small_scene()) << "the render did not finish";
    const int64_t first_start = app.state.start_ns.load();
    const auto configured_width = [&] {
        std::lock_guard<std::mutex> lock(app.state.config_mutex);
        return app.state.config.width;
    };

    // Into the Width field as a user would: click the Controls window's
    // title, then Tab to its first text field, which selects all of it.
    ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
    ASSERT_NE(controls, nullptr);
    move_pointer(title_bar_of(controls));
    xdotool("click 1");
    // Focused, and the click on the title (which could start a move of the
    // window) over.
    ASSERT_TRUE(run_frames_until(200, [&] {
        return GImGui->NavWindow == controls && ImGui::GetActiveID() == 0;
    }));
    press_key("Tab");
    const ImGuiID width_field = controls->GetID("##Width");
    ASSERT_TRUE(run_frames_until(200, [&] { return ImGui::GetActiveID() == width_field; }));

    bool restarted = false;
    const auto watch = [&] {
        restarted |= app.state.restart.load() || app.state.start_ns.load() != first_start;
        return false;
    };
    xdotool("type 8");
    EXPECT_TRUE(run_frames_until(200, [&] { watch(); return app.ui.width == 8; }));
    run_frames_until(20, watch);
    xdotool("type 0");
    EXPECT_TRUE(run_frames_until(200, [&] { watch(); return app.ui.width == 80; }));
    run_frames_until(20, watch);
    EXPECT_FALSE(restarted) << "a restart while typing";
    EXPECT_EQ(configured_width(), 96);

    // Enter commits: one restart, at 80.
    press_key("Return");
    std::set<int64_t> starts;
    EXPECT_TRUE(run_frames_until(3000, [&] {
        starts.insert(app.state.start_ns.load());
        return app.texture_width == 80 && app.state.spp_done.load() >= app.state.target_spp.load() &&
               !app.state.image_ready.load();
    })) << "no picture 80 pixels wide";
    run_frames_until(20, [&] {
        starts.insert(app.state.start_ns.load());
        return false;
    });
    starts.erase(first_start);
    EXPECT_EQ(starts.size(), 1u) << "restarts after Enter";
    EXPECT_FALSE(app.state.restart.load());
    EXPECT_EQ(configured_width(), 80);
    EXPECT_EQ(app.ui.width, 80);
    stop_app_shell(app);
}

// A download reports in the modal "UF formulas" popup, whose "Close" button
// ends the report. A proxy with nothing listening keeps it on this machine.
TEST_F(ShellWindowTest, ADownloadReportsInAPopupUntilClosed) {
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(HttpTestServer::unused_port())).c_str(), 1);
    ASSERT_TRUE(start(""));
    run_frames(2);
    start_formula_download(folder / "UF_formulas");
    const bool reported = run_frames_until(200, [] { return download_status.load() == DownloadFailed; });
    unsetenv("http_proxy");
    ASSERT_TRUE(reported);
    run_frames(2);
    const ImGuiWindow* popup = ImGui::FindWindowByName("UF formulas");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->Active);
    EXPECT_TRUE(fs::exists(folder / "UF_formulas" / "Standard.ufm"));

    // The popup fits its contents, so "Close" is its last line.
    const ImGuiStyle& style = ImGui::GetStyle();
    move_pointer(ImVec2(popup->Pos.x + style.WindowPadding.x + 60,
                                    popup->Pos.y + popup->Size.y - style.WindowPadding.y -
                                        ImGui::GetFrameHeight() / 2));
    xdotool("click 1");
    EXPECT_TRUE(run_frames_until(200, [] { return download_status.load() == DownloadIdle; }));
    run_frames(2);
    EXPECT_FALSE(popup->Active);
    stop_app_shell(app);
}

// A press and a release that reach the program together, as a quick click
// or a touchpad tap does, open the File menu with no further event: the
// frames that Dear ImGui needs to act on them follow at once, before the
// program waits again.
TEST_F(ShellWindowTest, AQuickClickOpensTheMenuAtOnce) {
    ASSERT_TRUE(start(""));
    run_frames(3);
    move_pointer(file_menu_label());
    ASSERT_TRUE(run_frames_until(20, [&] { return next_frame_wait_ms(app) > 0; }))
        << "the program never goes back to waiting";
    ASSERT_EQ(shown_file_menu(), nullptr);

    xdotool("click 1");
    wait_for_queued_buttons(2);
    run_frame(app);  // takes both
    for (int frame = 0; frame < 20 && next_frame_wait_ms(app) == 0; ++frame) run_frame(app);
    EXPECT_GT(next_frame_wait_ms(app), 0) << "the program never goes back to waiting";
    EXPECT_NE(shown_file_menu(), nullptr) << "the File menu is not shown before the program waits";
    stop_app_shell(app);
}

// Key presses and releases that reach the program in one batch, as they do
// after a frame that took long, are each acted on: Tab moves into the Width
// field, "8" and Enter commit it (a size below 16 becomes 16) and end its
// edit.
TEST_F(ShellWindowTest, KeysArrivingTogetherAreEachActedOn) {
    ASSERT_TRUE(start(""));
    run_frames(3);
    ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
    ASSERT_NE(controls, nullptr);
    deliver_together(click_events(title_bar_of(controls)));
    ASSERT_EQ(GImGui->NavWindow, controls) << "the click on the Controls title was not seen";
    ASSERT_EQ(ImGui::GetActiveID(), 0u);

    const ImGuiID width_field = controls->GetID("##Width");
    deliver_together({key_event(SDL_KEYDOWN, SDL_SCANCODE_TAB), key_event(SDL_KEYUP, SDL_SCANCODE_TAB)});
    ASSERT_EQ(ImGui::GetActiveID(), width_field) << "Tab did not reach the Width field";
    deliver_together({key_event(SDL_KEYDOWN, SDL_SCANCODE_8), text_event("8"), key_event(SDL_KEYUP, SDL_SCANCODE_8),
                      key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN), key_event(SDL_KEYUP, SDL_SCANCODE_RETURN)});
    EXPECT_NE(ImGui::GetActiveID(), width_field) << "Enter did not end the edit";
    EXPECT_EQ(app.ui.width, 16);
    stop_app_shell(app);
}

// Clicks and drags that reach the program in one batch are each acted on
// where they were made: a drag of the Controls title moves the window by the
// pointer's way; a click on File and one on its Quit item, delivered
// together (as after a long PNG save), quit, though the pointer moved on.
TEST_F(ShellWindowTest, ClicksArrivingTogetherAreEachActedOnWhereMade) {
    ASSERT_TRUE(start(""));
    run_frames(3);
    ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
    ASSERT_NE(controls, nullptr);
    const ImVec2 before = controls->Pos;
    const ImVec2 title = title_bar_of(controls);
    const ImVec2 moved(title.x + 40, title.y + 30);
    deliver_together({motion_event(title), button_event(SDL_MOUSEBUTTONDOWN, title), motion_event(moved),
                      button_event(SDL_MOUSEBUTTONUP, moved)});
    EXPECT_EQ(controls->Pos.x, before.x + 40) << "the drag did not move the window";
    EXPECT_EQ(controls->Pos.y, before.y + 30) << "the drag did not move the window";

    // Where Quit is: the File menu opened and closed by clicks on File.
    const ImVec2 file = file_menu_label();
    deliver_together(click_events(file));
    const ImGuiWindow* menu = shown_file_menu();
    ASSERT_NE(menu, nullptr) << "a click on File did not open its menu";
    const ImVec2 quit(std::floor(menu->Pos.x + menu->WindowPadding.x + ImGui::CalcTextSize("Quit").x / 2),
                      std::floor(menu->Pos.y + menu->Size.y - menu->WindowPadding.y - ImGui::GetFontSize() / 2));
    deliver_together(click_events(file));
    ASSERT_EQ(shown_file_menu(), nullptr) << "a second click on File did not close its menu";
    ASSERT_TRUE(app.running);

    std::vector<SDL_Event> events = click_events(file);
    for (const SDL_Event& event : click_events(quit)) events.push_back(event);
    events.push_back(motion_event(title));
    deliver_together(events);
    EXPECT_FALSE(app.running) << "File > Quit clicked in one batch did not quit";
    stop_app_shell(app);
}

// A file dialog that stays open leaves the main window alive: it goes on
// drawing by itself, the render refining and the status bar moving on the
// screen, and a click on it does nothing; the dialog's answer, when it
// closes, opens the scene. The dialog is a stand-in named zenity, first in
// PATH, that stays open until the test lets it answer (or a minute passed).
TEST_F(ShellWindowTest, TheWindowGoesOnWhileAFileDialogIsOpen) {
    if (test_device_or_skip().empty()) return;
    write_small_scene(folder);
    write_file(folder / "other.upr", read_file(folder / "small.upr"));
    fs::create_directories(folder / "bin");
    write_file(folder / "bin" / "zenity", R"(#!/bin/sh
dir=$(cd "$(dirname "$0")/.." && pwd)
printf '%s\n' "$@" > "$dir/args"
: > "$dir/open"
i=0
while [ ! -e "$dir/release" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done
echo "$dir/other.upr"
: > "$dir/closed"
)");
    fs::permissions(folder / "bin" / "zenity", fs::perms::owner_all);
    setenv("PATH", ((folder / "bin").string() + ":" + previous_path).c_str(), 1);
    // A render that goes on for the whole test.
    std::string settings = read_file(settings_path());
    settings.replace(settings.find("sampling_level=2"), 16, "sampling_level=14");
    write_file(settings_path(), settings);
    ASSERT_TRUE(start((folder / "small.upr").string()));
    ASSERT_TRUE(run_frames_until(3000, [&] { return app.texture_width > 0; })) << "no picture";

    // File > Open, as a user chooses it.
    move_pointer(file_menu_label());
    xdotool("click 1");
    ASSERT_TRUE(run_frames_until(200, [] { return shown_file_menu() != nullptr; })) << "no File menu";
    const ImGuiWindow* menu = shown_file_menu();
    move_pointer(ImVec2(std::floor(menu->Pos.x + menu->WindowPadding.x + ImGui::CalcTextSize("Open").x / 2),
                        std::floor(menu->Pos.y + menu->WindowPadding.y + ImGui::GetFontSize() / 2)));
    xdotool("click 1");
    ASSERT_TRUE(run_frames_until(1000, [&] { return fs::exists(folder / "open"); })) << "no dialog";
    EXPECT_NE(read_file(folder / "args").find("--title=Open\n"), std::string::npos);

    // Frames go on by themselves: the status bar changes on the screen.
    const ImGuiWindow* status = ImGui::FindWindowByName("##StatusBar");
    ASSERT_NE(status, nullptr);
    const int status_top = static_cast<int>(status->Pos.y);
    const int status_bottom = static_cast<int>(status->Pos.y + status->Size.y);
    const std::vector<uint8_t> first = screen_rows(status_top, status_bottom);
    ASSERT_FALSE(first.empty()) << "no screenshot";
    const int32_t spp_before = app.state.spp_done.load();
    bool moved = false;
    for (int attempt = 0; attempt < 100 && !moved; ++attempt) {
        for (int frame = 0; frame < 3; ++frame) run_frame(app);
        moved = screen_rows(status_top, status_bottom) != first;
    }
    EXPECT_TRUE(moved) << "the status bar stands still on the screen";
    EXPECT_FALSE(fs::exists(folder / "closed")) << "the window stood still while the dialog was open";
    EXPECT_GT(app.state.spp_done.load(), spp_before) << "the render did not go on";

    // A click on the main window is held back while the dialog is open.
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(app.window, &left, &top);
    const ImVec2 file = file_menu_label();
    xdotool("mousemove " + std::to_string(left + static_cast<int>(file.x)) + " " +
            std::to_string(top + static_cast<int>(file.y)) + " click 1");
    wait_for_queued_buttons(2);
    for (int frame = 0; frame < 10; ++frame) run_frame(app);
    EXPECT_EQ(shown_file_menu(), nullptr) << "the main window took a click while the dialog was open";
    EXPECT_FALSE(fs::exists(folder / "closed"));

    // The answer is taken when the dialog closes.
    write_file(folder / "release", "");
    EXPECT_TRUE(run_frames_until(1000, [&] {
        return std::string(SDL_GetWindowTitle(app.window)) == "Lumarin - other.upr";
    })) << "the dialog's answer was not opened";
    EXPECT_FALSE(file_dialog_open(app.dialog));
    stop_app_shell(app);
}

// The program itself, started with a scene: its window is titled after the
// scene, and SIGTERM ends it like a quit, with exit status 0 and a rewritten
// settings file.
TEST_F(ShellWindowTest, TheProgramEndsCleanlyOnSigterm) {
    write_small_scene(folder);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(LUMARIN_GUI_PROGRAM, "lumarin-gui", (folder / "small.upr").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string wait_for_window =
        "timeout 60 xdotool search --sync --onlyvisible --name '^Lumarin - small[.]upr$' >/dev/null 2>&1";
    EXPECT_EQ(std::system(wait_for_window.c_str()), 0) << "no window titled after the scene";
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string settings = read_file(settings_path());
    EXPECT_EQ(settings.find("stale_key"), std::string::npos) << settings;
    EXPECT_NE(settings.find("sampling_level=2\n"), std::string::npos) << settings;
    EXPECT_TRUE(fs::exists(folder / "imgui.ini"));
}

// A tile that never ends does not hold up a quit: File > Quit clicked in
// the window, and SIGTERM, end the program within seconds, with exit
// status 0 and a rewritten settings file.
TEST_F(ShellWindowTest, FileQuitEndsTheProgramWhileATileRuns) {
    if (test_device_or_skip().empty()) return;
    const MenuPoints points = file_quit_points();
    const pid_t child = start_endless_program();
    ASSERT_NE(child, 0);
    const std::string window =
        first_output_line("timeout 60 xdotool search --sync --onlyvisible --name '^Lumarin - endless[.]upr$'");
    ASSERT_FALSE(window.empty()) << "no window titled after the scene";
    const auto at = [&](ImVec2 point) {
        return " mousemove --window " + window + " " + std::to_string(static_cast<int>(point.x)) + " " +
               std::to_string(static_cast<int>(point.y)) + " click 1";
    };
    expect_quit_ends_program(child, [&] {
        const std::string command = "timeout 10 xdotool windowfocus --sync " + window + at(points.file) +
                                    " sleep 0.5" + at(points.quit) + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    });
}

TEST_F(ShellWindowTest, SigtermEndsTheProgramWhileATileRuns) {
    if (test_device_or_skip().empty()) return;
    const pid_t child = start_endless_program();
    ASSERT_NE(child, 0);
    expect_quit_ends_program(child, [&] { kill(child, SIGTERM); });
}

}  // namespace
