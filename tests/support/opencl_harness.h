#pragma once
// OpenCL probe harness for tests: builds a source on the test device with the
// engine's build options, runs a probe kernel and reads its results back.
//
// Device: the first device of CL_DEVICE_TYPE_ALL on the first platform that has
// one (PoCL's CPU device here). It is opened once per process and shared.
//
// Precision: an int as in Scene::precision. 1 is double precision; every other
// value is single precision. Programs are built with the engine's own options,
// program_build_options(precision) of the composer.
//
// Tests derive their fixture from ProbeDeviceTest or ProbeDeviceTestWithParam:
// without a device they are skipped before their body with the reason, or
// fail when LUMARIN_REQUIRE_DEVICE=1 (as CI sets it).
//
// Failures (a failed build, a failed OpenCL call) throw std::runtime_error; a failed build carries the whole build log, so a test
// that lets it escape shows the log in its failure message.
//
// Typical probe:
//     const std::string source = probe_precision_header(precision) + complex_prelude_source() +
//         "__kernel void probe(__global real_t * out) {\n"
//         "    real2_t r = csqr((real2_t)(1, 2));\n"
//         "    out[0] = r.x; out[1] = r.y;\n"
//         "}\n";
//     std::vector<double> v = run_probe(source, "probe", precision, 2);

#include <CL/opencl.hpp>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// The shared test device with its context and in-order queue.
struct ProbeDevice {
    cl::Device device;
    cl::Context context;
    cl::CommandQueue queue;
};

// The device, context and queue of this process, opened on first use.
// Use them for tests that set up their own buffers and kernels.
const ProbeDevice& probe_device();

// Skips the calling test, or fails it under LUMARIN_REQUIRE_DEVICE=1, when the
// device cannot be opened.
void skip_without_probe_device();

class ProbeDeviceTest : public testing::Test {
protected:
    void SetUp() override { skip_without_probe_device(); }
};

template <typename Param>
class ProbeDeviceTestWithParam : public testing::TestWithParam<Param> {
protected:
    void SetUp() override { skip_without_probe_device(); }
};

// The scalar and complex typedefs of a generated program: the composer's own
// write_precision_header as a string.
std::string probe_precision_header(int precision);

// Builds `source` on the probe device with program_build_options(precision).
cl::Program build_probe_program(const std::string& source, int precision);

// Builds `source` and runs its kernel `kernel_name` over a 1-D range of
// `global_size` work-items (no local size). The kernel takes exactly one
// argument, `__global real_t * out`, of `output_count` elements, filled with NaN
// before the run (so unwritten elements show). Returns the elements as doubles.
std::vector<double> run_probe(const std::string& source, const std::string& kernel_name, int precision,
                              size_t output_count, size_t global_size = 1);
