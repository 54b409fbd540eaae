#pragma once
// Choice of the OpenCL device that the render engine runs on, and the list of
// every device name for the front ends' device selectors. No state is kept.

#include <CL/opencl.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Preference of a platform vendor string: 0 when it contains "NVIDIA", else 1
// when it contains "AMD" or "ATI", else 2 (lower is preferred). The searches are
// case-sensitive substring searches.
int32_t vendor_string_rank(const std::string& vendor);

// Preference of `platform` by its CL_PLATFORM_VENDOR (2 when the query fails).
int32_t platform_vendor_rank(const cl::Platform& platform);

// The device to render on. A non-empty `name` selects the first device of any
// type whose CL_DEVICE_NAME equals it exactly; otherwise, or when no device
// matches, the first GPU of the most preferred platform is taken. With
// `need_fp64` only devices offering cl_khr_fp64 qualify. Throws
// std::runtime_error "no OpenCL platforms found", "no OpenCL GPU found" or
// "no OpenCL GPU with fp64 found".
cl::Device choose_device(bool need_fp64, const std::string& name);

// CL_DEVICE_NAME of every device of every platform, in the driver's platform and
// device order (a name shared by two devices appears twice; a failed name query
// gives an empty name). Empty when no platform is found; never throws.
std::vector<std::string> list_device_names();

// CL_DEVICE_NAME of `device`, or the empty string when the query fails.
std::string device_name(const cl::Device& device);

// Whether `device` shares its memory with the host (CL_DEVICE_HOST_UNIFIED_MEMORY).
// A device whose answer cannot be read counts as host-unified, which gives it
// the smaller automatic samples per pass.
bool device_is_host_unified(const cl::Device& device);
