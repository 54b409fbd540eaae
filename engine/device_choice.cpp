#include "engine/device_choice.h"

#include <algorithm>
#include <stdexcept>

namespace {

// The platforms in the driver's order; empty when the query fails.
std::vector<cl::Platform> platforms_in_driver_order() {
    std::vector<cl::Platform> platforms;
    if (cl::Platform::get(&platforms) != CL_SUCCESS) platforms.clear();
    return platforms;
}

// The devices of `type` on `platform`; empty when the query fails (including
// CL_DEVICE_NOT_FOUND).
std::vector<cl::Device> devices_of(const cl::Platform& platform, cl_device_type type) {
    std::vector<cl::Device> devices;
    if (platform.getDevices(type, &devices) != CL_SUCCESS) devices.clear();
    return devices;
}

std::string device_extensions(const cl::Device& device) {
    std::string extensions;
    if (device.getInfo(CL_DEVICE_EXTENSIONS, &extensions) != CL_SUCCESS) extensions.clear();
    return extensions;
}

bool passes_fp64_test(const cl::Device& device, bool need_fp64) {
    return !need_fp64 || device_extensions(device).find("cl_khr_fp64") != std::string::npos;
}

}  // namespace

int32_t vendor_string_rank(const std::string& vendor) {
    if (vendor.find("NVIDIA") != std::string::npos) return 0;
    if (vendor.find("AMD") != std::string::npos) return 1;
    if (vendor.find("ATI") != std::string::npos) return 1;
    return 2;
}

int32_t platform_vendor_rank(const cl::Platform& platform) {
    std::string vendor;
    if (platform.getInfo(CL_PLATFORM_VENDOR, &vendor) != CL_SUCCESS) vendor.clear();
    return vendor_string_rank(vendor);
}

std::string device_name(const cl::Device& device) {
    std::string name;
    if (device.getInfo(CL_DEVICE_NAME, &name) != CL_SUCCESS) name.clear();
    return name;
}

cl::Device choose_device(bool need_fp64, const std::string& name) {
    std::vector<cl::Platform> platforms = platforms_in_driver_order();
    if (platforms.empty()) throw std::runtime_error("no OpenCL platforms found");

    // Preferred vendors first; platforms of equal rank keep the driver's order.
    std::vector<std::pair<int32_t, cl::Platform>> ranked;
    for (const cl::Platform& platform : platforms) ranked.emplace_back(platform_vendor_rank(platform), platform);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // A device of any type is taken only when asked for by its exact name; a
    // name that matches nothing silently leaves the choice to the GPU search.
    if (!name.empty()) {
        for (const auto& entry : ranked) {
            for (const cl::Device& device : devices_of(entry.second, CL_DEVICE_TYPE_ALL)) {
                if (device_name(device) == name && passes_fp64_test(device, need_fp64)) return device;
            }
        }
    }
    for (const auto& entry : ranked) {
        for (const cl::Device& device : devices_of(entry.second, CL_DEVICE_TYPE_GPU)) {
            if (passes_fp64_test(device, need_fp64)) return device;
        }
    }
    throw std::runtime_error(need_fp64 ? "no OpenCL GPU with fp64 found" : "no OpenCL GPU found");
}

std::vector<std::string> list_device_names() {
    std::vector<std::string> names;
    for (const cl::Platform& platform : platforms_in_driver_order()) {
        for (const cl::Device& device : devices_of(platform, CL_DEVICE_TYPE_ALL)) {
            names.push_back(device_name(device));
        }
    }
    return names;
}

bool device_is_host_unified(const cl::Device& device) {
    cl_bool unified = CL_TRUE;
    if (device.getInfo(CL_DEVICE_HOST_UNIFIED_MEMORY, &unified) != CL_SUCCESS) return true;
    return unified != CL_FALSE;
}
