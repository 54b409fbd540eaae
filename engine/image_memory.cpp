#include "engine/image_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

#include "engine/device_choice.h"

namespace {

uint64_t device_size_info(const cl::Device& device, cl_device_info name) {
    cl_ulong value = 0;
    if (device.getInfo(name, &value) != CL_SUCCESS || value == 0) return no_memory_limit;
    return value;
}

// Address space that the driver maps after the image's memory is checked:
// PoCL keeps about 130 MiB more once a program is built and has run, and
// without room for it the read-back of the picture fails.
constexpr uint64_t driver_reserve = uint64_t(256) << 20;

// The address space this process has mapped now (Linux's /proc/self/statm
// counts it in pages); 0 when it cannot be read.
uint64_t mapped_bytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    if (!(statm >> pages)) return 0;
    const long page_size = sysconf(_SC_PAGESIZE);
    return page_size > 0 ? pages * static_cast<uint64_t>(page_size) : 0;
}

// `bytes` in the largest binary unit that keeps the number at least 1, with
// two decimals: "71.53 GiB".
std::string memory_text(double bytes) {
    const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB"};
    size_t unit = 0;
    while (bytes >= 1024.0 && unit + 1 < std::size(units)) {
        bytes /= 1024.0;
        ++unit;
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(unit == 0 ? 0 : 2) << bytes << " " << units[unit];
    return text.str();
}

}  // namespace

MemoryLimits memory_limits(const cl::Device& device) {
    MemoryLimits limits;
    limits.max_buffer = device_size_info(device, CL_DEVICE_MAX_MEM_ALLOC_SIZE);
    limits.device_memory = device_size_info(device, CL_DEVICE_GLOBAL_MEM_SIZE);
    limits.host_unified = device_is_host_unified(device);
    limits.process_room = address_space_room();
    return limits;
}

uint64_t address_space_room() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return no_memory_limit;
    const uint64_t taken = mapped_bytes() + driver_reserve;
    return limit.rlim_cur > taken ? limit.rlim_cur - taken : 0;
}

void check_image_memory(int32_t width, int32_t height, const MemoryLimits& limits) {
    const std::string image = "image " + std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1) throw std::runtime_error(image + " has no pixels");
    // Below 2^62, but the byte counts may not fit 64 bits: the limits are
    // compared per pixel, and the bytes are formed in double for the message.
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    const auto needs = [&](uint64_t bytes_per_pixel) {
        return memory_text(static_cast<double>(pixels) * static_cast<double>(bytes_per_pixel));
    };

    // The accumulation buffer is the larger of the two.
    if (pixels > limits.max_buffer / accum_bytes_per_pixel) {
        throw std::runtime_error(image + " is too large for the device: its sample buffer needs " +
                                 needs(accum_bytes_per_pixel) + ", and the device allows " +
                                 memory_text(static_cast<double>(limits.max_buffer)) + " in one buffer");
    }
    // A host-unified device takes its buffers from the memory that also holds
    // the picture read back, and this process maps them all.
    const uint64_t buffers = accum_bytes_per_pixel + output_bytes_per_pixel;
    const uint64_t on_device = buffers + (limits.host_unified ? picture_bytes_per_pixel : 0);
    if (pixels > limits.device_memory / on_device) {
        throw std::runtime_error(image + " is too large for the device: it needs " + needs(on_device) +
                                 " of device memory, and the device has " +
                                 memory_text(static_cast<double>(limits.device_memory)));
    }
    const uint64_t in_process = picture_bytes_per_pixel + (limits.host_unified ? buffers : 0);
    if (pixels > limits.process_room / in_process) {
        throw std::runtime_error(image + " is too large for this process: it needs " + needs(in_process) +
                                 " of memory, and its address-space limit leaves " +
                                 memory_text(static_cast<double>(limits.process_room)));
    }
}
