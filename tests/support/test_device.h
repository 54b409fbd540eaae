#pragma once
// The OpenCL device that device tests run on: the first name of the engine's
// device list (PoCL's CPU device here; the engine never takes a CPU device
// unless it is named, so tests name it). Asked for like the corpus folder:
//
//     const std::string device = test_device_or_skip();
//     if (device.empty()) return;
//
// Without any device the test is skipped with a message saying so, or fails
// when LUMARIN_REQUIRE_DEVICE=1 (as CI sets it): a driver that stopped loading
// must not pass as a run of skipped tests.

#include <string>
#include <vector>

#include "engine/device_choice.h"
#include "tests/support/skip_or_require.h"

// The test device's name, or "" once the calling test is skipped or failed.
inline std::string test_device_or_skip() {
    const std::vector<std::string> names = list_device_names();
    if (!names.empty()) return names.front();
    skip_unless_required("no OpenCL device found (no OpenCL driver such as PoCL is installed, or none loads)",
                         "LUMARIN_REQUIRE_DEVICE");
    return "";
}
