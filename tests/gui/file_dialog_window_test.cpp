// The real zenity dialog on this test's own X server (xvfb-run), driven with
// xdotool like a user: type a path and press Return, or press Escape. (Typing
// into the open dialog races with its path completion under load, so opening
// is covered with a stand-in program in file_dialog_test.)

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "gui/file_dialog.h"
#include "tests/gui/dialog_answer.h"

namespace fs = std::filesystem;

namespace {

// Waits for the dialog titled `title` to be shown and to hold the keyboard
// focus, then runs the xdotool `keys`; if the dialog is still open long
// afterwards, it is closed so the test cannot hang.
// Every window on this private display belongs to this test.
std::thread drive_dialog(const std::string& title, const std::string& keys) {
    const std::string script =
        "id=$(timeout 30 xdotool search --sync --onlyvisible --name '^" + title + "$' | head -n 1)\n"
        "[ -n \"$id\" ] || exit 1\n"
        "timeout 30 xdotool windowfocus --sync \"$id\" || exit 1\n" + keys + "\n"
        "for i in $(seq 60); do\n"
        "  xdotool search --onlyvisible --name '^" + title + "$' >/dev/null || exit 0\n"
        "  sleep 0.5\n"
        "done\n"
        "kill $(xdotool getwindowpid \"$id\")\n";
    return std::thread([script] { EXPECT_EQ(std::system(script.c_str()), 0); });
}

std::string type_path_keys(const std::string& path) {
    return "xdotool key ctrl+l; sleep 0.5; xdotool type --delay 80 '" + path +
           "'; sleep 0.5; xdotool key Return";
}

class FileDialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lumarin-zenity-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    RenderState state_;
};

TEST_F(FileDialogWindowTest, SaveAddsTheExtension) {
    const std::string typed = (dir_ / "picture").string();
    std::thread driver = drive_dialog("Save As", type_path_keys(typed));
    const std::string chosen = dialog_answer(dialog_program, true, "*.png", state_);
    driver.join();
    EXPECT_EQ(chosen, typed + ".png");
}

TEST_F(FileDialogWindowTest, EscapeCancels) {
    std::thread driver = drive_dialog("Open", "xdotool key Escape");
    EXPECT_EQ(dialog_answer(dialog_program, false, "*.upr", state_), "");
    driver.join();
    EXPECT_FALSE(state_.error_flag);
}

}  // namespace
