#pragma once
// Whether an image fits the memory of the device and of this process, checked
// before anything is built or allocated: a buffer beyond the device's limits
// would fail only after the build, and a CPU driver whose buffers exceed the
// process's address-space limit may abort the process instead of reporting
// an error.

#include <CL/opencl.hpp>

#include <cstdint>
#include <limits>

// Bytes per pixel of the accumulation buffer (float4), of the output buffer
// (uchar4) and of the picture read back to the host (RGBA8).
constexpr uint64_t accum_bytes_per_pixel = 16;
constexpr uint64_t output_bytes_per_pixel = 4;
constexpr uint64_t picture_bytes_per_pixel = 4;

constexpr uint64_t no_memory_limit = std::numeric_limits<uint64_t>::max();

// What an image's memory must fit into; no_memory_limit where nothing limits it.
struct MemoryLimits {
    uint64_t max_buffer = no_memory_limit;     // largest single buffer of the device
    uint64_t device_memory = no_memory_limit;  // the device's global memory
    bool host_unified = false;                 // the device's buffers live in this process's memory
    uint64_t process_room = no_memory_limit;   // address space this process may still map
};

// The limits of `device` (CL_DEVICE_MAX_MEM_ALLOC_SIZE, CL_DEVICE_GLOBAL_MEM_SIZE,
// device_is_host_unified) and of this process (address_space_room). A size
// query that fails limits nothing: the allocation itself then reports.
MemoryLimits memory_limits(const cl::Device& device);

// The address space this process may still map under its RLIMIT_AS: the limit
// less what is mapped now and a reserve for the driver's own growth;
// no_memory_limit when there is no limit.
uint64_t address_space_room();

// Throws std::runtime_error, one line naming the image size ("80000x60000"),
// the memory it needs and what the limit allows, when the image has no pixels,
// its accumulation buffer exceeds the largest buffer, its buffers exceed the
// device's memory (with the picture too on a host-unified device), or what
// this process holds of them exceeds its address-space room.
void check_image_memory(int32_t width, int32_t height, const MemoryLimits& limits);
