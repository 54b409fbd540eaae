#include "gui/file_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gui/render_worker.h"

extern char** environ;

namespace {

// Starts the dialog's program with `args`, standard input from /dev/null
// and standard output into a pipe that is read without waiting. Returns 0,
// or the errno of the failure.
int spawn_dialog(FileDialog& dialog, const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);

    std::vector<std::string> words{dialog.program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawn_error =
        posix_spawnp(&pid, dialog.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawn_error != 0) {
        close(out[0]);
        return spawn_error;
    }
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    dialog.pid = pid;
    dialog.output = out[0];
    dialog.text.clear();
    return 0;
}

// Takes what the dialog has written so far; closes the pipe at its end.
void read_output(FileDialog& dialog) {
    char buffer[4096];
    while (dialog.output >= 0) {
        const ssize_t n = read(dialog.output, buffer, sizeof buffer);
        if (n > 0) {
            dialog.text.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            close(dialog.output);
            dialog.output = -1;
        }
    }
}

// Whether the dialog's program has ended, without waiting; `exit_status` is
// then its exit status, or -1 when it did not exit normally.
bool program_ended(FileDialog& dialog, int& exit_status) {
    int status = 0;
    pid_t done = 0;
    do {
        done = waitpid(dialog.pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    exit_status = done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    dialog.pid = -1;
    read_output(dialog);  // all of it: the program has ended
    if (dialog.output >= 0) {
        close(dialog.output);
        dialog.output = -1;
    }
    return true;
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

// The answer of the file selection that ended with `exit_status`; starts
// the question whether to replace a file instead, and then gives false.
bool chosen_path(FileDialog& dialog, int exit_status, std::string& path) {
    path.clear();
    if (exit_status != 0) return true;  // cancelled, closed or failed
    std::string chosen = dialog.text;
    if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
    if (chosen.empty()) return true;
    if (!dialog.save) {
        if (is_regular_file(chosen)) path = chosen;
        return true;
    }
    const std::string extension = default_extension(dialog.pattern.c_str());
    if (extension.empty() || has_extension(chosen)) {
        path = chosen;
        return true;
    }
    // The dialog confirmed the name as typed; the name with the extension
    // added may be another, existing file, so ask again before it is replaced.
    chosen += "." + extension;
    if (!exists(chosen)) {
        path = chosen;
        return true;
    }
    const int error = spawn_dialog(
        dialog, {"--question", "--title=Save As", "--no-markup",
                 "--text=" + chosen + " already exists.\nDo you want to replace it?"});
    if (error != 0) return true;
    dialog.replacing = chosen;
    return false;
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

bool start_file_dialog(FileDialog& dialog, const std::string& program, bool save,
                       const char* pattern, RenderState& state) {
    dialog = FileDialog{};
    dialog.save = save;
    dialog.program = program;
    dialog.pattern = pattern;
    const int error = spawn_dialog(dialog, file_dialog_arguments(save, pattern));
    if (error != 0) {
        post_render_error(state, "No file dialog available: cannot run " + program + " (" +
                                     std::strerror(error) + ")");
        return false;
    }
    return true;
}

bool file_dialog_open(const FileDialog& dialog) {
    return dialog.pid >= 0;
}

bool poll_file_dialog(FileDialog& dialog, std::string& path) {
    read_output(dialog);
    int exit_status = -1;
    if (!program_ended(dialog, exit_status)) return false;
    if (dialog.replacing.empty()) return chosen_path(dialog, exit_status, path);
    path = exit_status == 0 ? dialog.replacing : "";
    dialog.replacing.clear();
    return true;
}

void close_file_dialog(FileDialog& dialog) {
    if (!file_dialog_open(dialog)) return;
    kill(dialog.pid, SIGTERM);
    while (waitpid(dialog.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (dialog.output >= 0) close(dialog.output);
    dialog = FileDialog{};
}
