#include "gui/controls_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gui/render_worker.h"
#include "gui/status_bar.h"
#include "headless_imgui.h"
#include "scene_files.h"

namespace {

class ControlsPanelTest : public ::testing::Test {
protected:
    // The Controls window as tall as the program lays it out, so that every
    // widget is on screen and can be pressed.
    void SetUp() override {
        frame();
        ImGui::SetWindowSize("Controls", ImVec2(24.0f * ImGui::GetFontSize(), 760.0f));
    }
    // One frame of the Controls window and the status bar; returns the
    // Controls result.
    ControlsResult frame() {
        ControlsResult result;
        imgui_.frame([&] {
            const float f = ImGui::GetFontSize();
            result = draw_controls_panel(state_, ui_, devices_, f);
            draw_status_bar(state_, f, ImGui::GetMainViewport());
        });
        return result;
    }
    // Presses a Controls widget and returns the result of the frame that sees it.
    ControlsResult press(const char* label) {
        HeadlessImGui::press("Controls", label);
        return frame();
    }

    HeadlessImGui imgui_;
    RenderState state_;
    UiSettings ui_;
    std::vector<std::string> devices_ = {"gpu one", "cpu two"};
};

TEST(ExposureTest, EvAndGain) {
    EXPECT_FLOAT_EQ(exposure_to_ev(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(exposure_to_ev(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(exposure_to_ev(0.125f), -3.0f);
    EXPECT_FLOAT_EQ(ev_to_exposure(1.0f), 2.0f);
    EXPECT_FLOAT_EQ(ev_to_exposure(-3.0f), 0.125f);
    // A zero or negative gain stays finite.
    EXPECT_NEAR(exposure_to_ev(0.0f), std::log2(0.000001f), 1e-4);
    EXPECT_NEAR(exposure_to_ev(-4.0f), std::log2(0.000001f), 1e-4);
}

TEST_F(ControlsPanelTest, QuietFrameChangesNothing) {
    frame();
    const ControlsResult r = frame();
    EXPECT_FALSE(r.restart);
    EXPECT_FALSE(r.imaging_changed);
    EXPECT_FALSE(r.save_png);
    EXPECT_EQ(ui_.width, 800);
    EXPECT_EQ(ui_.sampling_level, 4);
    ASSERT_NE(ImGui::FindWindowByName("Controls"), nullptr);
    EXPECT_NE(ImGui::FindWindowByName("##StatusBar"), nullptr);
}

TEST_F(ControlsPanelTest, ResetImagingRestoresGainAndContrast) {
    ui_.exposure = 4.0f;
    ui_.contrast = 2.5f;
    frame();
    const ControlsResult r = press("Reset imaging");
    EXPECT_TRUE(r.imaging_changed);
    EXPECT_FALSE(r.restart);
    EXPECT_EQ(ui_.exposure, 1.0f);
    EXPECT_EQ(ui_.contrast, 1.0f);
}

TEST_F(ControlsPanelTest, SavePngButtonAsksForSave) {
    frame();
    const ControlsResult r = press("Save PNG...");
    EXPECT_TRUE(r.save_png);
    EXPECT_FALSE(r.restart);
}

TEST_F(ControlsPanelTest, RestartButtonNeedsALoadedScene) {
    frame();
    EXPECT_FALSE(press("Restart (F5)").restart);
    state_.scene_loaded = true;
    EXPECT_TRUE(press("Restart (F5)").restart);
}

// Keys and characters reach the panel as a frame's input.
struct Typing {
    const char* what;
    int32_t before;
    const char* typed;  // replaces the whole field, then Enter
    int32_t after;
    bool restart;
};

TEST_F(ControlsPanelTest, ATypedSizeCountsOnceCommitted) {
    const Typing cases[] = {
        {"on its way through 8", 800, "80", 80, true},
        {"below 16", 800, "5", 16, true},
        {"the same again", 800, "800", 800, false},
        {"below 16 at 16", 16, "12", 16, false},
    };
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Tab] = 1;
    io.KeyMap[ImGuiKey_Enter] = 2;
    const auto key = [&](int index) {
        io.KeysDown[index] = true;
        ControlsResult r = frame();
        io.KeysDown[index] = false;
        r.restart |= frame().restart;
        return r;
    };
    state_.scene_loaded = true;
    for (const Typing& c : cases) {
        ui_.width = c.before;
        ImGui::SetWindowFocus("Controls");
        frame();
        EXPECT_FALSE(key(1).restart) << c.what;  // Tab: into Width, all selected
        for (const char* ch = c.typed; *ch != '\0'; ++ch) {
            io.AddInputCharacter(static_cast<unsigned int>(*ch));
            EXPECT_FALSE(frame().restart) << c.what << ": after " << *ch;
        }
        EXPECT_EQ(key(2).restart, c.restart) << c.what;  // Enter
        EXPECT_EQ(ui_.width, c.after) << c.what;
        EXPECT_FALSE(frame().restart) << c.what;
    }
}

TEST_F(ControlsPanelTest, AStepButtonCommitsAtOnce) {
    state_.scene_loaded = true;
    const ImGuiID field = ImGui::FindWindowByName("Controls")->GetID("##Height");
    ImGui::ActivateItem(ImHashStr("+", 0, field));
    const ControlsResult r = frame();
    EXPECT_TRUE(r.restart || frame().restart);
    EXPECT_EQ(ui_.height, 601);
    EXPECT_FALSE(frame().restart);
}

TEST_F(ControlsPanelTest, ErrorBoxShowsUntilDismissed) {
    post_render_error(state_, "first");
    post_render_error(state_, "OpenCL build error:\nline 1\nline 2");
    frame();
    EXPECT_TRUE(state_.error_flag);
    press("Dismiss");
    EXPECT_FALSE(state_.error_flag);
    EXPECT_EQ(state_.error_message, "OpenCL build error:\nline 1\nline 2");
    frame();  // no box, no Dismiss
    EXPECT_FALSE(state_.error_flag);
}

// The warnings of the opened scene stand in the Controls window, as
// lumarin-cli prints them, until another scene is opened; a scene that fails
// to open leaves them, as it leaves the scene being rendered.
TEST_F(ControlsPanelTest, ShowsTheOpenedScenesWarnings) {
    SceneFiles files;
    SDL_Window* window = nullptr;
    AppContext ctx{ui_, state_, window};
    // The text of one frame of the window, as Dear ImGui logs what it draws.
    // The log goes to a file: logging ends with the window, and a buffer
    // log is cleared then.
    const std::string log = files.path("controls.log");
    const auto shown = [&] {
        std::filesystem::remove(log);
        imgui_.frame([&] {
            ImGui::LogToFile(-1, log.c_str());
            draw_controls_panel(state_, ui_, devices_, ImGui::GetFontSize());
        });
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string warning = "Warning: layer 1/1: outside colouring 'gone.ucl:Basic': file not found; left out";

    ASSERT_TRUE(open_scene(ctx, files.missing_coloring()));
    EXPECT_NE(shown().find(warning), std::string::npos) << shown();
    EXPECT_FALSE(open_scene(ctx, files.malformed()));
    EXPECT_NE(shown().find(warning), std::string::npos);
    ASSERT_TRUE(open_scene(ctx, files.mandelbrot(16, 16)));
    const std::string clean = shown();
    EXPECT_EQ(clean.find("Warning"), std::string::npos) << clean;
    EXPECT_NE(clean.find("Imaging (live, no restart)"), std::string::npos) << clean;  // the log works
}

}  // namespace
