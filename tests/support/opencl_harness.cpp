/*
 * Opens one OpenCL device per process, then builds and runs probe kernels on it. probe_device
 * keeps the result of open_probe_device in a function-local static, so the platform search and the
 * context and queue setup happen on first use. skip_without_probe_device turns a failure to open
 * into a skip or a failure of the test. run_probe builds through build_probe_program, creates the
 * named kernel and hands it to run_with_buffer, with the element type chosen by precision.
 */
#include "tests/support/opencl_harness.h"

#include <limits>
#include <sstream>
#include <stdexcept>

#include "compiler/kernel_composer.h"
#include "tests/support/skip_or_require.h"

namespace {

// Each OpenCL step below passes its code through here, so a failure names the call and its error
// code.
void check(cl_int err, const std::string& what) {
    if (err != CL_SUCCESS) throw std::runtime_error(what + " failed with OpenCL error " + std::to_string(err));
}

ProbeDevice open_probe_device() {
    std::vector<cl::Platform> platforms;
    cl_int err = cl::Platform::get(&platforms);
    // An error and an empty platform list give the same message.
    if (err != CL_SUCCESS || platforms.empty()) throw std::runtime_error("no OpenCL platform found");

    ProbeDevice probe;
    bool found = false;
    for (const cl::Platform& platform : platforms) {
        std::vector<cl::Device> devices;
        // A platform without devices answers CL_DEVICE_NOT_FOUND: try the next one.
        if (platform.getDevices(CL_DEVICE_TYPE_ALL, &devices) == CL_SUCCESS && !devices.empty()) {
            probe.device = devices.front();
            found = true;
            break;
        }
    }
    if (!found) throw std::runtime_error("no OpenCL device found");

    probe.context = cl::Context(probe.device, nullptr, nullptr, nullptr, &err);
    check(err, "clCreateContext");
    // Properties 0 give an in-order queue, so a kernel and a later read run in the order they were
    // enqueued.
    probe.queue = cl::CommandQueue(probe.context, probe.device, 0, &err);
    check(err, "clCreateCommandQueue");
    return probe;
}

}  // namespace

const ProbeDevice& probe_device() {
    // If open_probe_device throws, the static stays uninitialised and the next call tries again,
    // so each test's SetUp retries.
    static const ProbeDevice device = open_probe_device();
    return device;
}

void skip_without_probe_device() {
    try {
        probe_device();
    } catch (const std::exception& error) {
        // GTEST_SKIP and GTEST_FAIL return only from skip_unless_required. Called from SetUp, that
        // still stops the test before its body.
        skip_unless_required(std::string(error.what()) + " (no OpenCL driver such as PoCL is installed, or none loads)",
                             "LUMARIN_REQUIRE_DEVICE");
    }
}

std::string probe_precision_header(int precision) {
    std::ostringstream header;
    write_precision_header(header, precision);
    return header.str();
}

cl::Program build_probe_program(const std::string& source, int precision) {
    const ProbeDevice& probe = probe_device();
    cl_int err = CL_SUCCESS;
    // false creates the program without building it, so build below can be given the device and
    // the engine's options.
    cl::Program program(probe.context, source, false, &err);
    check(err, "clCreateProgramWithSource");

    const std::string options = program_build_options(precision);
    err = program.build(std::vector<cl::Device>{probe.device}, options.c_str());
    if (err != CL_SUCCESS) {
        cl_int log_err = CL_SUCCESS;
        // The log is taken for the same device the build targeted and appended whole to the
        // message.
        const std::string log = program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(probe.device, &log_err);
        throw std::runtime_error("OpenCL build failed with error " + std::to_string(err) + " (options \"" +
                                 options + "\"):\n" + log);
    }
    return program;
}

namespace {

// Runs `kernel` with one buffer of `output_count` elements of T, filled with NaN.
template <typename T>
std::vector<double> run_with_buffer(cl::Kernel& kernel, const std::string& kernel_name, size_t output_count,
                                    size_t global_size) {
    const ProbeDevice& probe = probe_device();
    // The quiet NaN fill means any element the kernel never writes comes back as NaN.
    std::vector<T> host(output_count, std::numeric_limits<T>::quiet_NaN());
    cl_int err = CL_SUCCESS;
    // COPY_HOST_PTR copies the NaN fill into the device buffer when it is created.
    cl::Buffer out(probe.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, host.size() * sizeof(T), host.data(),
                   &err);
    check(err, "clCreateBuffer");
    check(kernel.setArg(0, out), "clSetKernelArg");
    // No local size lets the driver choose one. The kernel must keep its writes within
    // output_count elements, whatever global_size is.
    check(probe.queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(global_size), cl::NullRange),
          "clEnqueueNDRangeKernel(" + kernel_name + ")");
    // CL_TRUE blocks until the data is in host, and the in-order queue makes the read wait for the
    // kernel.
    check(probe.queue.enqueueReadBuffer(out, CL_TRUE, 0, host.size() * sizeof(T), host.data()),
          "clEnqueueReadBuffer");
    // float values are widened to double; NaN stays NaN.
    return std::vector<double>(host.begin(), host.end());
}

}  // namespace

std::vector<double> run_probe(const std::string& source, const std::string& kernel_name, int precision,
                              size_t output_count, size_t global_size) {
    // Rejected before any build, because OpenCL refuses a buffer of size zero and an empty range.
    if (output_count == 0 || global_size == 0) {
        throw std::runtime_error("run_probe needs at least one output element and one work-item");
    }
    cl::Program program = build_probe_program(source, precision);
    cl_int err = CL_SUCCESS;
    cl::Kernel kernel(program, kernel_name.c_str(), &err);
    check(err, "clCreateKernel(" + kernel_name + ")");
    // real_t is double only in double precision.
    if (precision == 1) return run_with_buffer<double>(kernel, kernel_name, output_count, global_size);
    return run_with_buffer<float>(kernel, kernel_name, output_count, global_size);
}
