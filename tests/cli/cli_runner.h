#pragma once
// Runs the lumarin-cli program in a child process and captures what it writes,
// for tests that check its console behaviour line by line.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

// A run that has not ended after this many seconds is killed (SIGALRM, exit
// code 142): a hang fails its test instead of stalling the suite.
constexpr unsigned cli_run_timeout_seconds = 300;

struct CliRun {
    std::string out;  // standard output
    std::string err;  // standard error
    int exit_code = -1;
    long peak_memory_kb = 0;  // the program's largest resident set
};

// A fresh folder under the system's temporary folder, removed with its content
// at the end of the test.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumarin-cli-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string path() const { return path_.string(); }

    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes `text` to `name` inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream stream(path_ / name, std::ios::binary);
        stream << text;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Runs the program with `argv` exactly as given (argv[0] included), stdin from
// /dev/null, in the working directory `work_dir`, with `env_overrides`
// ("NAME=value") added to this process's environment and, unless it is 0, its
// address space limited to `address_space_bytes` (as `ulimit -v` does).
inline CliRun run_cli_program(const std::vector<std::string>& argv, const std::string& work_dir,
                              const std::vector<std::string>& env_overrides = {},
                              rlim_t address_space_bytes = 0) {
    const std::string out_path = work_dir + "/.stdout";
    const std::string err_path = work_dir + "/.stderr";

    // Everything the child needs is prepared before fork: this process may run
    // OpenCL driver threads, so the child only redirects and executes.
    std::vector<std::string> env_strings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool overridden = false;
        for (const std::string& override_text : env_overrides) {
            const std::string name = override_text.substr(0, override_text.find('=') + 1);
            overridden = overridden || text.compare(0, name.size(), name) == 0;
        }
        if (!overridden) {
            env_strings.push_back(text);
        }
    }
    env_strings.insert(env_strings.end(), env_overrides.begin(), env_overrides.end());
    std::vector<char*> env_pointers;
    for (std::string& text : env_strings) {
        env_pointers.push_back(text.data());
    }
    env_pointers.push_back(nullptr);
    std::vector<std::string> arg_strings = argv;
    std::vector<char*> arg_pointers;
    for (std::string& text : arg_strings) {
        arg_pointers.push_back(text.data());
    }
    arg_pointers.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(work_dir.c_str()) != 0) {
            _exit(127);
        }
        const rlimit address_space{address_space_bytes, address_space_bytes};
        if (address_space_bytes != 0 && setrlimit(RLIMIT_AS, &address_space) != 0) {
            _exit(127);
        }
        alarm(cli_run_timeout_seconds);  // survives execve
        execve(LUMARIN_CLI_PROGRAM, arg_pointers.data(), env_pointers.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) {
        throw std::runtime_error("wait4 failed");
    }
    CliRun run;
    run.peak_memory_kb = usage.ru_maxrss;
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Runs lumarin-cli with the program name "lumarin-cli" followed by `args`.
inline CliRun run_lumarin_cli(const std::vector<std::string>& args, const std::string& work_dir,
                      const std::vector<std::string>& env_overrides = {}) {
    std::vector<std::string> argv{"lumarin-cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_cli_program(argv, work_dir, env_overrides);
}

// The lines of `text`, each without its "\n".
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The first byte of `text` that a terminal would act on, as "byte <value> at
// <index>", or an empty text when there is none: line feeds end the lines and
// are the only control bytes allowed.
inline std::string first_control_byte(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            return "byte " + std::to_string(byte) + " at " + std::to_string(i);
        }
    }
    return "";
}
