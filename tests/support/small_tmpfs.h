#pragma once
// A tiny tmpfs mounted for the length of one test, so that a disk can be made
// full on purpose. Mounting needs the right to mount (root, or CAP_SYS_ADMIN);
// when it is refused, mounted() is false and the test reports itself skipped.

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class SmallTmpfs {
public:
    // Mounts 256 KiB at a fresh folder under the system's temporary folder.
    SmallTmpfs() {
        enter_private_mount_namespace();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lumarin-tmpfs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            refusal_ = std::string("mkdtemp failed: ") + std::strerror(errno);
            return;
        }
        path_ = pattern;
        if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
            refusal_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }

    // Detaches the mount even while a file on it is still open, then removes
    // the (now empty) mount point.
    ~SmallTmpfs() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove(path_, ignored);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }
    const std::filesystem::path& path() const { return path_; }

    // Takes all the space that is left with a file named "filler", so that
    // the next write of any file fails with "no space left on device".
    bool fill() const {
        const int fd = open((path_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        close(fd);
        return full;
    }

private:
    // In a mount namespace of its own, shared with the programs it starts, a
    // mount ends with the process, so even a test that crashes leaves none
    // behind. A process that already runs threads (an OpenCL driver's, for
    // instance) cannot enter one; the destructor's unmount is then the guard.
    static void enter_private_mount_namespace() {
        static const bool entered = unshare(CLONE_NEWNS) == 0 &&
                                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        (void)entered;
    }

    std::filesystem::path path_;
    std::string refusal_;
    bool mounted_ = false;
};

// The names in `folder`, sorted: compared before and after a failed write, it
// shows that no file was added (no temporary file left behind).
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
