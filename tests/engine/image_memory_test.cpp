// The refusal of images whose memory does not fit: the sample buffer against
// the largest buffer, all buffers against the device's memory (the picture
// read back too where the device shares the host's memory), and what this
// process maps against its address-space room. Byte counts worked by hand:
// 16 bytes per pixel for the samples, 4 for the device's picture, 4 for the
// picture read back.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/image_memory.h"

namespace {

constexpr uint64_t kib = 1024;
constexpr uint64_t gib = kib * kib * kib;

// The refusal's text, or "fits".
std::string verdict(int32_t width, int32_t height, const MemoryLimits& limits) {
    try {
        check_image_memory(width, height, limits);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "fits";
}

TEST(CheckImageMemory, RefusesWhatDoesNotFitNamingSizeNeedAndLimit) {
    const uint64_t none = no_memory_limit;
    struct Case {
        int32_t width, height;
        MemoryLimits limits;
        std::string verdict;
    };
    const Case cases[] = {
        {0, 21, MemoryLimits{none, none, false, none}, "image 0x21 has no pixels"},
        {37, -21, MemoryLimits{none, none, false, none}, "image 37x-21 has no pixels"},
        // 80000 x 60000 x 16 bytes = 71.53 GiB.
        {80000, 60000, MemoryLimits{8 * gib, none, false, none},
         "image 80000x60000 is too large for the device: its sample buffer needs 71.53 GiB, and the device "
         "allows 8.00 GiB in one buffer"},
        // 8192 x 8192 x 16 bytes is exactly 1 GiB; one row more is not.
        {8192, 8192, MemoryLimits{1 * gib, none, false, none}, "fits"},
        {8192, 8193, MemoryLimits{1 * gib, none, false, none},
         "image 8192x8193 is too large for the device: its sample buffer needs 1.00 GiB, and the device allows "
         "1.00 GiB in one buffer"},
        // 2^30 x 2^30 x 16 bytes is 2^64: in 64-bit bytes it would wrap to 0.
        {1 << 30, 1 << 30, MemoryLimits{8 * gib, none, false, none},
         "image 1073741824x1073741824 is too large for the device: its sample buffer needs 16.00 EiB, and the "
         "device allows 8.00 GiB in one buffer"},
        // Nearly 2^62 pixels need 64 EiB, beyond even no limit (2^64 bytes).
        {2147483647, 2147483647, MemoryLimits{none, none, false, none},
         "image 2147483647x2147483647 is too large for the device: its sample buffer needs 64.00 EiB, and the "
         "device allows 16.00 EiB in one buffer"},
        // Device memory: 20 bytes per pixel on a device of its own, 24 on a
        // host-unified one; 100 pixels fit 2400 bytes either way, 120 only
        // on a device of its own.
        {10, 10, MemoryLimits{none, 2400, true, none}, "fits"},
        {10, 12, MemoryLimits{none, 2400, false, none}, "fits"},
        {10, 12, MemoryLimits{none, 2400, true, none},
         "image 10x12 is too large for the device: it needs 2.81 KiB of device memory, and the device has "
         "2.34 KiB"},
        {10, 13, MemoryLimits{none, 2400, false, none},
         "image 10x13 is too large for the device: it needs 2.54 KiB of device memory, and the device has "
         "2.34 KiB"},
        // The process: only the picture read back (4 bytes per pixel), or
        // all 24 bytes when the buffers live in the process.
        {10, 10, MemoryLimits{none, none, false, 400}, "fits"},
        {10, 11, MemoryLimits{none, none, false, 400},
         "image 10x11 is too large for this process: it needs 440 bytes of memory, and its address-space limit "
         "leaves 400 bytes"},
        {20000, 20000, MemoryLimits{8 * gib, 21 * gib, true, 5 * gib},
         "image 20000x20000 is too large for this process: it needs 8.94 GiB of memory, and its address-space "
         "limit leaves 5.00 GiB"},
        {20000, 20000, MemoryLimits{8 * gib, 21 * gib, false, 5 * gib}, "fits"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict(c.width, c.height, c.limits), c.verdict) << c.width << "x" << c.height;
    }
}

}  // namespace
