// The probe harness itself: both precisions, build logs in failures.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "tests/support/opencl_harness.h"

// The tests run kernels on the test device.
using OpenclHarness = ProbeDeviceTest;

TEST_F(OpenclHarness, RunsAProbeInBothPrecisions) {
    for (int precision : {0, 1}) {
        const std::string source = probe_precision_header(precision) +
                                   "__kernel void probe(__global real_t * out) {\n"
                                   "    int i = get_global_id(0);\n"
                                   "    out[i] = (real_t)1 / (real_t)3 + i;\n"
                                   "}\n";
        const std::vector<double> values = run_probe(source, "probe", precision, 4, 4);
        ASSERT_EQ(values.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            if (precision == 1) {
                // In double precision the kernel's sum is expected to equal the host's 1.0 / 3.0 +
                // i exactly, so no tolerance is used.
                EXPECT_EQ(values[i], 1.0 / 3.0 + i);
            } else {
                // In single precision the host repeats the sum in float and only then widens it,
                // so the comparison allows for float rounding rather than double rounding.
                EXPECT_EQ(values[i], static_cast<double>(1.0f / 3.0f + static_cast<float>(i)));
            }
        }
    }
}

TEST_F(OpenclHarness, UnwrittenElementsAreNan) {
    const std::string source = probe_precision_header(0) +
                               "__kernel void probe(__global real_t * out) { out[0] = 2; }\n";
    // Only out[0] is written of the two elements, so the test shows that unwritten elements come
    // back as NaN.
    const std::vector<double> values = run_probe(source, "probe", 0, 2);
    EXPECT_EQ(values[0], 2.0);
    EXPECT_TRUE(std::isnan(values[1]));
}

TEST_F(OpenclHarness, BuildFailureCarriesTheBuildLog) {
    const std::string source = "__kernel void probe(__global float * out) { out[0] = no_such_name; }\n";
    try {
        // The source names an undeclared identifier, so the build must fail, and the thrown
        // message must quote that name from the build log.
        run_probe(source, "probe", 0, 1);
        FAIL() << "the build should have failed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_name"), std::string::npos) << e.what();
    }
}
