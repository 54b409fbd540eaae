// lumarin-gui where no display can be reached (a remote shell without
// forwarding, a wrong DISPLAY): it must not fall back to a window that no
// screen shows and render for nobody, but end at once with one line that
// names the problem and a failure status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    bool ended = false;  // within the time allowed
    int status = 0;      // wait status
    std::string errors;  // what it wrote to standard error
};

// Runs lumarin-gui in `folder` with this process's environment, less every
// variable that could name a display or a video driver, plus `display`
// when it is not empty. A run still going after 30 seconds (far longer than
// failing to find a display takes) is killed.
ProgramRun run_program(const fs::path& folder, const std::string& display) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" &&
            name != "XDG_CONFIG_HOME")
            environment.push_back(text);
    }
    environment.push_back("XDG_CONFIG_HOME=" + folder.string());
    if (!display.empty()) environment.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    ProgramRun run;
    int errors[2];
    if (pipe(errors) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execle(LUMARIN_GUI_PROGRAM, "lumarin-gui", static_cast<char*>(nullptr), envp.data());
        _exit(127);
    }
    close(errors[1]);
    fcntl(errors[0], F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!run.ended && std::chrono::steady_clock::now() < deadline) {
        char buffer[512];
        ssize_t count = 0;
        while ((count = read(errors[0], buffer, sizeof buffer)) > 0) run.errors.append(buffer, count);
        run.ended = waitpid(child, &run.status, WNOHANG) == child;
        if (!run.ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!run.ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    char buffer[512];
    ssize_t count = 0;
    while ((count = read(errors[0], buffer, sizeof buffer)) > 0) run.errors.append(buffer, count);
    close(errors[0]);
    return run;
}

// The lines of `text` that begin with `start`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = std::min(text.find('\n', begin), text.size());
        const std::string line = text.substr(begin, end - begin);
        if (line.rfind(start, 0) == 0) lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

TEST(NoDisplay, TheProgramEndsWithALineNamingTheProblem) {
    const fs::path folder = fs::temp_directory_path() / ("lumarin_no_display_" + std::to_string(getpid()));
    fs::create_directories(folder);
    // No display variable at all, and one naming a display that no server
    // holds (with a control byte, which the message shows escaped).
    const std::pair<std::string, std::string> cases[] = {
        {"", "(DISPLAY not set, WAYLAND_DISPLAY not set)"},
        {":65000\x1b", "(DISPLAY=:65000\\x1b, WAYLAND_DISPLAY not set)"},
    };
    for (const auto& [display, named] : cases) {
        const ProgramRun run = run_program(folder, display);
        ASSERT_TRUE(run.ended) << "DISPLAY=" << display << ": still running after 30 s: " << run.errors;
        ASSERT_TRUE(WIFEXITED(run.status)) << run.errors;
        EXPECT_NE(WEXITSTATUS(run.status), 0) << run.errors;
        const std::vector<std::string> lines = lines_starting(run.errors, "SDL_Init: ");
        ASSERT_EQ(lines.size(), 1u) << run.errors;
        EXPECT_EQ(lines[0].rfind("SDL_Init: no display to show the window on " + named + ": ", 0), 0u)
            << lines[0];
    }
    fs::remove_all(folder);
}

}  // namespace
