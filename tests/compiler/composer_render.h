#pragma once
// Composed programs run on the test device: the program of a scene built as
// the engine builds it, and its render_scene kernel run into an accumulation
// buffer that the test reads back.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/kernel_composer.h"
#include "tests/support/opencl_harness.h"

struct Rgba {
    float r, g, b, a;
};

inline void check(cl_int err, const std::string& what) {
    if (err != CL_SUCCESS) throw std::runtime_error(what + " failed with OpenCL error " + std::to_string(err));
}

inline size_t round_up_16(size_t n) { return (n + 15) / 16 * 16; }

// The program of `scene`, built as the engine builds it.
inline cl::Program build_scene(const Scene& scene) {
    return build_probe_program(compose_kernel_source(scene), scene.precision);
}

// Runs render_scene once per sample base over `global` from `offset` into an
// accumulation buffer that starts as `accum`, and returns the buffer.
inline std::vector<Rgba> run_render(const cl::Program& program, const Scene& scene, std::vector<Rgba> accum,
                                    const std::vector<int>& sample_bases, cl::NDRange offset, cl::NDRange global) {
    const ProbeDevice& probe = probe_device();
    cl_int err = CL_SUCCESS;
    const size_t bytes = accum.size() * sizeof(Rgba);
    cl::Buffer buffer(probe.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, accum.data(), &err);
    check(err, "clCreateBuffer");
    cl::Kernel kernel(program, "render_scene", &err);
    check(err, "clCreateKernel");
    for (int base : sample_bases) {
        check(kernel.setArg(0, buffer), "clSetKernelArg");
        check(kernel.setArg(1, scene.width), "clSetKernelArg");
        check(kernel.setArg(2, scene.height), "clSetKernelArg");
        check(kernel.setArg(3, base), "clSetKernelArg");
        check(probe.queue.enqueueNDRangeKernel(kernel, offset, global, cl::NDRange(16, 16)),
              "clEnqueueNDRangeKernel");
    }
    check(probe.queue.enqueueReadBuffer(buffer, CL_TRUE, 0, bytes, accum.data()), "clEnqueueReadBuffer");
    return accum;
}

// One fresh accumulation over the whole image.
inline std::vector<Rgba> render(const Scene& scene, const std::vector<int>& sample_bases) {
    const cl::Program program = build_scene(scene);
    const std::vector<Rgba> zero(static_cast<size_t>(scene.width) * scene.height, Rgba{0, 0, 0, 0});
    return run_render(program, scene, zero, sample_bases, cl::NullRange,
                      cl::NDRange(round_up_16(scene.width), round_up_16(scene.height)));
}

