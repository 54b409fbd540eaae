#include "scene/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Writes all of `contents` to the open descriptor, resuming after partial
// writes and interruptions.
bool write_all(int fd, std::string_view contents) {
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool write_in_place(const fs::path& file, std::string_view contents) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write_all(fd, contents);
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

// Creates a new temporary file beside `file`, named after it and hidden;
// returns its descriptor (or -1) and its path. A name left behind by a
// process that died with the same id is skipped.
int create_temporary(const fs::path& file, fs::path& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = file.parent_path() / ("." + file.filename().string() + "." +
                                          std::to_string(::getpid()) + "-" +
                                          std::to_string(counter++) + ".tmp");
        // 0666 lets the process's umask decide, as for any newly created file.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool write_through_temporary(const fs::path& file, std::string_view contents) {
    fs::path temporary;
    const int fd = create_temporary(file, temporary);
    if (fd < 0) return false;
    // The replacement keeps the permissions of the file it replaces.
    struct stat old {};
    bool ok = ::stat(file.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
    // fsync before the rename: otherwise a crash soon after could leave the
    // new name pointing at blocks that never reached the disk.
    ok = ok && write_all(fd, contents) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

bool write_file_atomically(const fs::path& target, std::string_view contents) {
    std::error_code ec;
    fs::path file = fs::weakly_canonical(target, ec);
    if (ec) file = target;
    const fs::file_status status = fs::status(file, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return write_in_place(file, contents);
    return write_through_temporary(file, contents);
}
