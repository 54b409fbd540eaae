/*
 * Tests the file dialog helpers: the argument list for the dialog program, the default extension
 * taken from a pattern, and whole dialogs run through dialog_answer against a shell script. The
 * script appends its arguments to a file named in the environment. It answers from further
 * environment variables, so each test sets the exit status, printed path and question answer with
 * answer(). Each test then reads what was passed with recorded_args(). The cases cover cancel,
 * open results that must exist, save adding an extension and confirming a replace, and a missing
 * or killed program.
 */
#include "gui/file_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/gui/dialog_answer.h"

namespace fs = std::filesystem;

namespace {

// A stand-in for zenity: it records its arguments, answers a question with
// $STANDIN_ANSWER, prints $STANDIN_OUTPUT and exits with $STANDIN_EXIT.
const char* const stand_in_script = R"(#!/bin/sh
printf '%s\n' "$@" >> "$STANDIN_ARGS"
case "$1" in --question) exit "$STANDIN_ANSWER";; esac
[ -n "$STANDIN_OUTPUT" ] && printf '%s\n' "$STANDIN_OUTPUT"
exit "$STANDIN_EXIT"
)";

// SetUp writes the script into a per-process folder and makes it executable. Its default is exit
// 0, no output, and 1 (no) to any question.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lumarin-dialog-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        program_ = (dir_ / "dialog").string();
        std::ofstream(program_) << stand_in_script;
        fs::permissions(program_, fs::perms::owner_all);
        setenv("STANDIN_ARGS", (dir_ / "args").c_str(), 1);
        answer(0, "", 1);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        for (const char* name : {"STANDIN_ARGS", "STANDIN_OUTPUT", "STANDIN_EXIT", "STANDIN_ANSWER"}) unsetenv(name);
    }
    // The arguments are the selection's exit status, the printed path, and the exit status of a
    // --question call, where 0 means yes.
    void answer(int exit_status, const std::string& output, int question_answer) {
        setenv("STANDIN_EXIT", std::to_string(exit_status).c_str(), 1);
        setenv("STANDIN_OUTPUT", output.c_str(), 1);
        setenv("STANDIN_ANSWER", std::to_string(question_answer).c_str(), 1);
    }
    std::string recorded_args() {
        std::ifstream in(dir_ / "args");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string touch(const std::string& name) {
        const fs::path path = dir_ / name;
        std::ofstream(path) << "x";
        return path.string();
    }

    fs::path dir_;
    std::string program_;
    RenderState state_;
};

// Save adds --save and --confirm-overwrite. Both modes offer the pattern's filter, then one for
// all files.
TEST(FileDialogArgumentsTest, OpenAndSave) {
    EXPECT_EQ(file_dialog_arguments(false, "*.upr"),
              (std::vector<std::string>{"--file-selection", "--title=Open",
                                        "--file-filter=Matching (*.upr) | *.upr",
                                        "--file-filter=All files | *"}));
    EXPECT_EQ(file_dialog_arguments(true, "*.png"),
              (std::vector<std::string>{"--file-selection", "--title=Save As", "--save",
                                        "--confirm-overwrite",
                                        "--file-filter=Matching (*.png) | *.png",
                                        "--file-filter=All files | *"}));
}

// The extension is what follows "*."; a bare "*" gives none.
TEST(FileDialogArgumentsTest, DefaultExtension) {
    EXPECT_EQ(default_extension("*.png"), "png");
    EXPECT_EQ(default_extension("*.upr"), "upr");
    EXPECT_EQ(default_extension("*"), "");
}

// Exit status 1 is a cancel: the result is empty and no error is posted.
TEST_F(FileDialogTest, CancelGivesEmpty) {
    answer(1, "", 1);
    EXPECT_EQ(dialog_answer(program_, false, "*.upr", state_), "");
    EXPECT_EQ(recorded_args(),
              "--file-selection\n--title=Open\n--file-filter=Matching (*.upr) | *.upr\n"
              "--file-filter=All files | *\n");
    EXPECT_FALSE(state_.error_flag);
}

// Open returns the printed path only when it is an existing file: a missing file and a folder both
// give "".
TEST_F(FileDialogTest, OpenReturnsAnExistingFileOnly) {
    const std::string scene = touch("scene with blanks.upr");
    answer(0, scene, 1);
    EXPECT_EQ(dialog_answer(program_, false, "*.upr", state_), scene);
    answer(0, (dir_ / "missing.upr").string(), 1);
    EXPECT_EQ(dialog_answer(program_, false, "*.upr", state_), "");
    answer(0, dir_.string(), 1);
    EXPECT_EQ(dialog_answer(program_, false, "*.upr", state_), "");
}

// The extension is added only when the file name has none at all, so "out.PNG" and "a.pn" stay as
// typed.
TEST_F(FileDialogTest, SaveAddsTheExtensionToANameWithoutOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"out", "out.png"}, {"out.png", "out.png"}, {"out.PNG", "out.PNG"}, {"a.pn", "a.pn"},
    };
    for (const auto& [typed, chosen] : cases) {
        answer(0, (dir_ / typed).string(), 1);
        EXPECT_EQ(dialog_answer(program_, true, "*.png", state_), (dir_ / chosen).string()) << typed;
    }
    // A dot in a folder name is no extension of the file.
    fs::create_directories(dir_ / "v1.2");
    answer(0, (dir_ / "v1.2" / "out").string(), 1);
    EXPECT_EQ(dialog_answer(program_, true, "*.png", state_), (dir_ / "v1.2" / "out.png").string());
}

// The program confirmed only "picture", not "picture.png", so a second --question is asked. Answer
// 1 gives "", and answer 0 gives the existing path.
TEST_F(FileDialogTest, SaveAsksBeforeReplacingTheFileWithTheAddedExtension) {
    const std::string existing = touch("picture.png");
    answer(0, (dir_ / "picture").string(), 1);
    EXPECT_EQ(dialog_answer(program_, true, "*.png", state_), "");
    EXPECT_NE(recorded_args().find("--question"), std::string::npos);
    answer(0, (dir_ / "picture").string(), 0);
    EXPECT_EQ(dialog_answer(program_, true, "*.png", state_), existing);
}

// Both a missing path and a program name not found set error_flag, with a message saying no dialog
// is available.
TEST_F(FileDialogTest, MissingDialogProgramIsReported) {
    EXPECT_EQ(dialog_answer((dir_ / "no-such-dialog").string(), false, "*.upr", state_), "");
    ASSERT_TRUE(state_.error_flag);
    EXPECT_NE(state_.error_message.find("No file dialog available"), std::string::npos);
    state_.error_flag = false;
    EXPECT_EQ(dialog_answer("lumarin-no-such-dialog-program", true, "*.png", state_), "");
    EXPECT_TRUE(state_.error_flag);
}

// The script prints a path and then kills itself with TERM. The printed path is dropped and no
// error is posted.
TEST_F(FileDialogTest, KilledDialogGivesEmpty) {
    std::ofstream(program_) << "#!/bin/sh\necho /tmp/x.upr\nkill -TERM $$\n";
    EXPECT_EQ(dialog_answer(program_, false, "*.upr", state_), "");
    EXPECT_FALSE(state_.error_flag);
}

}  // namespace
