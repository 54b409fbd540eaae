#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/device_choice.h"

namespace {

// The ICD loader reads its vendor folder once, at the first OpenCL call of the
// process, so this program points it at an empty folder before any test runs.
class NoOpenClDriver : public testing::Environment {
public:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("lumarin-no-icd-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("OCL_ICD_VENDORS", folder.c_str(), 1);
        unsetenv("OCL_ICD_FILENAMES");
        unsetenv("OPENCL_VENDOR_PATH");
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

private:
    std::filesystem::path folder;
};

const testing::Environment* const no_driver = testing::AddGlobalTestEnvironment(new NoOpenClDriver);

TEST(DeviceChoiceWithoutDriver, ListIsEmpty) {
    EXPECT_TRUE(list_device_names().empty());
}

TEST(DeviceChoiceWithoutDriver, ChoiceFailsForEveryRequest) {
    for (const char* name : {"", "pthread"}) {
        for (bool need_fp64 : {false, true}) {
            try {
                choose_device(need_fp64, name);
                ADD_FAILURE() << "a device was chosen without any driver";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "no OpenCL platforms found");
            }
        }
    }
}

}  // namespace
