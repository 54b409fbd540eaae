#include "scene/program_folder.h"

#include <unistd.h>

std::string program_folder() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A full buffer may hold a cut path: no usable path, like a failed call.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return std::string();
    const std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
