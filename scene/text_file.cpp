#include "scene/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// An open file descriptor, closed when it goes out of scope.
class FileHandle {
public:
    // Opens without blocking: a FIFO opened for reading would otherwise wait
    // for a writer forever. Regular files read as usual.
    explicit FileHandle(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~FileHandle() {
        if (fd_ >= 0) close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fd() const { return fd_; }

    FileKind kind(struct stat& info) const {
        if (fd_ < 0 || fstat(fd_, &info) != 0) return FileKind::Missing;
        if (S_ISDIR(info.st_mode)) return FileKind::Folder;
        return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::Other;
    }

private:
    int fd_;
};

[[noreturn]] void throw_too_large(const std::string& path) {
    throw std::runtime_error(path + " is larger than the limit of " + std::to_string(max_text_file_size >> 20) +
                             " MiB");
}

}  // namespace

FileKind file_kind(const std::string& path) {
    struct stat info;
    return FileHandle(path).kind(info);
}

bool read_text_file(const std::string& path, std::string& text) {
    const FileHandle file(path);
    struct stat info;
    const FileKind kind = file.kind(info);
    if (kind == FileKind::Missing || kind == FileKind::Folder) return false;
    if (kind == FileKind::Other) throw std::runtime_error(path + " is not a regular file");
    if (static_cast<uint64_t>(info.st_size) > max_text_file_size) throw_too_large(path);

    // The size is only a hint: the file may grow while it is read, so the
    // limit is checked again on what arrives.
    text.clear();
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(file.fd(), buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) return false;
        if (text.size() + static_cast<uint64_t>(n) > max_text_file_size) throw_too_large(path);
        text.append(buffer, static_cast<size_t>(n));
    }
}
