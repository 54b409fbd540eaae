#include "gui/file_dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gui/render_worker.h"

extern char** environ;

namespace {

struct ProgramRun {
    bool started = false;
    int start_error = 0;  // errno when not started
    int exit_status = -1;  // -1 when the program did not exit normally
    std::string output;    // what it wrote to standard output
};

// Runs `program` (searched in PATH) with `args`, standard input from
// /dev/null, and collects its standard output until it exits.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args) {
    ProgramRun run;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        run.start_error = errno;
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);

    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawn_error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawn_error != 0) {
        close(out[0]);
        run.start_error = spawn_error;
        return run;
    }
    run.started = true;

    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(out[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

bool is_regular_file(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool has_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.find('.') != std::string::npos;
}

}  // namespace

std::string default_extension(const char* pattern) {
    std::string extension = pattern;
    const size_t first = extension.find_first_not_of("*.");
    return first == std::string::npos ? "" : extension.substr(first);
}

std::vector<std::string> file_dialog_arguments(bool save, const char* pattern) {
    std::vector<std::string> args = {"--file-selection"};
    if (save) {
        args.insert(args.end(), {"--title=Save As", "--save", "--confirm-overwrite"});
    } else {
        args.push_back("--title=Open");
    }
    args.push_back(std::string("--file-filter=Matching (") + pattern + ") | " + pattern);
    args.push_back("--file-filter=All files | *");
    return args;
}

std::string file_dialog_with(const std::string& program, bool save, const char* pattern,
                             RenderState& state) {
    const ProgramRun run = run_program(program, file_dialog_arguments(save, pattern));
    if (!run.started) {
        post_render_error(state, "No file dialog available: cannot run " + program + " (" +
                                     std::strerror(run.start_error) + ")");
        return "";
    }
    if (run.exit_status != 0) return "";  // cancelled, closed or failed

    std::string path = run.output;
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty()) return "";
    if (!save) return is_regular_file(path) ? path : "";

    const std::string extension = default_extension(pattern);
    if (extension.empty() || has_extension(path)) return path;
    // The dialog confirmed the name as typed; the name with the extension
    // added may be another, existing file, so ask again before it is replaced.
    path += "." + extension;
    if (exists(path)) {
        const ProgramRun answer = run_program(
            program, {"--question", "--title=Save As", "--no-markup",
                      "--text=" + path + " already exists.\nDo you want to replace it?"});
        if (answer.exit_status != 0) return "";
    }
    return path;
}

std::string file_dialog(bool save, const char* pattern, RenderState& state) {
    return file_dialog_with("zenity", save, pattern, state);
}
