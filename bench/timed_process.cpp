/*
 * Runs a command as a child process and measures the wall time from just before its start until
 * waitpid reaps it. The command's strings become a null-terminated argv, and file actions send the
 * child's standard output and error to /dev/null before posix_spawnp starts it. A failure to start
 * or to wait, or any exit other than a normal status 0, throws with the command rejoined into one
 * line.
 */
#include "bench/timed_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

std::string joined(const std::vector<std::string>& command) {
    std::string text;
    for (const std::string& word : command) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

}  // namespace

double run_timed(const std::vector<std::string>& command) {
    if (command.empty()) {
        throw std::runtime_error("run_timed: empty command");
    }
    std::vector<char*> argv;
    for (const std::string& word : command) {
        // posix_spawnp takes char pointers; they point into `command`, which lives until this
        // function returns.
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno, so that number goes to
    // strerror.
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + joined(command) + ": " + std::strerror(spawned));
    }
    int status = 0;
    // A signal that interrupts waitpid leaves EINTR, and the wait is repeated; any other error
    // throws.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waiting for " + joined(command) + ": " + std::strerror(errno));
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal is not WIFEXITED, so it fails here too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(joined(command) + " failed (status " + std::to_string(status) + ")");
    }
    return seconds;
}
