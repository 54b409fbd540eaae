#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/device_choice.h"
#include "tests/support/test_device.h"

namespace {

// This machine has PoCL's CPU device and no GPU: the automatic choice fails,
// and the test device (the CPU device) is chosen by its name.

std::string choice_error(bool need_fp64, const std::string& name) {
    try {
        choose_device(need_fp64, name);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(DeviceChoice, ListNamesEveryDevice) {
    if (test_device_or_skip().empty()) return;
    const std::vector<std::string> names = list_device_names();
    for (const std::string& name : names) EXPECT_FALSE(name.empty());
}

TEST(DeviceChoice, NamedDeviceIsChosenWithAndWithoutFp64) {
    const std::string name = test_device_or_skip();
    if (name.empty()) return;
    for (bool need_fp64 : {false, true}) {
        const cl::Device device = choose_device(need_fp64, name);
        EXPECT_EQ(device_name(device), name) << need_fp64;
    }
}

TEST(DeviceChoice, AutomaticChoiceTakesGpusOnly) {
    const std::string name = test_device_or_skip();
    if (name.empty()) return;
    EXPECT_EQ(choice_error(false, ""), "no OpenCL GPU found");
    EXPECT_EQ(choice_error(true, ""), "no OpenCL GPU with fp64 found");
    // A name that matches nothing falls back to the automatic choice.
    EXPECT_EQ(choice_error(false, "no such device"), "no OpenCL GPU found");
    EXPECT_EQ(choice_error(true, "no such device"), "no OpenCL GPU with fp64 found");
    // Names match exactly: no trimming, no case folding.
    EXPECT_EQ(choice_error(false, name + " "), "no OpenCL GPU found");
    EXPECT_EQ(choice_error(false, name.substr(1)), "no OpenCL GPU found");
}

TEST(DeviceChoice, PoclPlatformHasTheLastRank) {
    if (test_device_or_skip().empty()) return;
    std::vector<cl::Platform> platforms;
    ASSERT_EQ(cl::Platform::get(&platforms), CL_SUCCESS);
    ASSERT_FALSE(platforms.empty());
    EXPECT_EQ(platform_vendor_rank(platforms.front()), 2);
}

TEST(DeviceChoice, HostUnifiedMemory) {
    const std::string name = test_device_or_skip();
    if (name.empty()) return;
    EXPECT_TRUE(device_is_host_unified(choose_device(false, name)));
    // A device that cannot be asked counts as host-unified.
    EXPECT_TRUE(device_is_host_unified(cl::Device()));
}

}  // namespace
