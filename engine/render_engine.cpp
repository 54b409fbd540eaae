#include "engine/render_engine.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>

#include "compiler/kernel_composer.h"
#include "engine/device_choice.h"
#include "engine/image_memory.h"
#include "engine/large_stack.h"
#include "engine/opencl_check.h"
#include "engine/render_tuning.h"
#include "engine/tile_probe.h"

namespace {

// Programs larger than this are not built: the compiler would take minutes and
// gigabytes over them. Real scenes compose to tens of kilobytes.
constexpr size_t max_program_source_size = size_t(8) << 20;

// Pixels of the scene's image; 0 for an empty or negative size.
size_t pixel_count(const Scene& scene) {
    if (scene.width <= 0 || scene.height <= 0) return 0;
    return static_cast<size_t>(int64_t{scene.width} * scene.height);
}

}  // namespace

RenderEngine::RenderEngine() : state(std::make_unique<EngineState>()) {}

RenderEngine::~RenderEngine() = default;

void RenderEngine::reset(const Scene& new_scene, bool verbose) {
    // The engine counts as initialised only once this reset completes. A reset
    // that throws part-way (for example a failed build right after a new device
    // was set up) would otherwise leave kernels and buffers of the old context
    // for the next reset to reuse with the new queue.
    const bool was_initialised = initialised;
    initialised = false;
    // The program composites onto its bottom layer, so there must be one.
    if (new_scene.layers.empty()) throw std::runtime_error("scene has no layers");
    scene = new_scene;
    EngineState& s = *state;

    // An empty request never counts as a change: it keeps whatever device was
    // chosen last until the precision changes.
    const bool device_change = !s.requested_device.empty() && s.requested_device != s.active_device_name;
    const bool new_device = !was_initialised || scene.precision != s.device_precision || device_change;
    const bool reallocate = new_device || scene.width != s.buffer_width || scene.height != s.buffer_height;
    if (new_device) set_up_device();
    // Before the build, which takes seconds, and before any buffer is made.
    if (reallocate) check_image_memory(scene.width, scene.height, memory_limits(s.device));

    // The samples per pass are compiled into the program, so they are resolved
    // before the source is composed.
    if (scene.samples_per_pass_auto) {
        scene.samples_per_pass_log2 =
            auto_samples_per_pass_log2(scene.sampling_level, device_is_host_unified(s.device));
    } else {
        scene.samples_per_pass_log2 = limited_samples_per_pass_log2(scene.samples_per_pass_log2);
    }

    const std::string source = compose_kernel_source(scene);
    if (source.size() > max_program_source_size) {
        throw std::runtime_error("the scene's OpenCL program is " + std::to_string(source.size()) +
                                 " bytes, more than the limit of " + std::to_string(max_program_source_size >> 20) +
                                 " MiB");
    }
    if (verbose) std::cout << "\n--- scene kernel ---\n" << source << "---\n\n";
    const bool build = new_device || source != s.built_source;
    if (build) build_program(source);
    if (reallocate) allocate_buffers();

    check_cl(s.render_kernel.setArg(0, s.accum_buffer), "clSetKernelArg");
    check_cl(s.render_kernel.setArg(1, cl_int{scene.width}), "clSetKernelArg");
    check_cl(s.render_kernel.setArg(2, cl_int{scene.height}), "clSetKernelArg");

    if (scene.tile_size_auto) {
        // Once per built program; later resets of the same program reuse it.
        if (s.probed_tile_log2 < 0) {
            const ProbeResult probe = probe_tile_size(s.device, s.queue, s.render_kernel, verbose);
            s.probed_tile_log2 = probe.tile_size_log2;
            s.probed_ns_per_pixel = probe.ns_per_pixel;
        }
        scene.tile_size_log2 = s.probed_tile_log2;
    } else {
        scene.tile_size_log2 = limited_tile_size_log2(scene.tile_size_log2);
    }
    s.tiles_per_batch = initial_tiles_per_batch(scene.tile_size_log2, s.probed_ns_per_pixel);

    if (new_device || build) {
        std::cout << "Config: " << power_of_two(scene.samples_per_pass_log2) << " samples/pass"
                  << (scene.samples_per_pass_auto ? " (auto)" : "") << ", " << power_of_two(scene.tile_size_log2)
                  << "px tiles" << (scene.tile_size_auto ? " (auto)" : "") << "\n";
    }

    // The in-order queue runs the clear after the probe and before the next pass.
    const cl_uint zero = 0;
    check_cl(s.queue.enqueueFillBuffer(s.accum_buffer, zero, 0, pixel_count(scene) * accum_bytes_per_pixel),
             "clEnqueueFillBuffer");
    initialised = true;
}

void RenderEngine::set_up_device() {
    EngineState& s = *state;
    s.device = choose_device(scene.precision == 1, s.requested_device);
    cl_int err = CL_SUCCESS;
    s.context = cl::Context(s.device, nullptr, nullptr, nullptr, &err);
    check_cl(err, "clCreateContext");
    // opencl.hpp takes clCreateCommandQueueWithProperties on platforms of
    // version 2.0 or later and clCreateCommandQueue before.
    s.queue = cl::CommandQueue(s.context, s.device, CL_QUEUE_PROFILING_ENABLE, &err);
    check_cl(err, "clCreateCommandQueue");
    s.device_precision = scene.precision;
    s.active_device_name = device_name(s.device);
    std::cout << "Using device: " << s.active_device_name << std::endl;
}

void RenderEngine::build_program(const std::string& source) {
    EngineState& s = *state;
    cl_int err = CL_SUCCESS;
    s.program = cl::Program(s.context, source, false, &err);
    check_cl(err, "clCreateProgramWithSource");
    const std::string options = program_build_options(s.device_precision);
    cl_int built = CL_SUCCESS;
    run_with_large_stack([&] { built = s.program.build({s.device}, options.c_str()); });
    if (built != CL_SUCCESS) {
        std::string log;
        if (s.program.getBuildInfo(s.device, CL_PROGRAM_BUILD_LOG, &log) != CL_SUCCESS) log.clear();
        throw std::runtime_error("OpenCL build error:\n" + log);
    }
    s.render_kernel = cl::Kernel(s.program, "render_scene", &err);
    check_cl(err, "clCreateKernel");
    s.imaging_kernel = cl::Kernel(s.program, "imaging", &err);
    check_cl(err, "clCreateKernel");
    s.built_source = source;
    s.probed_tile_log2 = -1;
    s.probed_ns_per_pixel = 0.0;
}

void RenderEngine::allocate_buffers() {
    EngineState& s = *state;
    // The old buffers go first, so that they never share the memory with the
    // new ones that check_image_memory measured alone.
    s.output_buffer = cl::Buffer();
    s.accum_buffer = cl::Buffer();
    cl_int err = CL_SUCCESS;
    s.accum_buffer =
        cl::Buffer(s.context, CL_MEM_READ_WRITE, pixel_count(scene) * accum_bytes_per_pixel, nullptr, &err);
    check_cl(err, "clCreateBuffer");
    s.output_buffer =
        cl::Buffer(s.context, CL_MEM_WRITE_ONLY, pixel_count(scene) * output_bytes_per_pixel, nullptr, &err);
    check_cl(err, "clCreateBuffer");
    s.buffer_width = scene.width;
    s.buffer_height = scene.height;
}

// One dispatch of render_scene from `offset` over width x height pixels, the
// size rounded up to whole work-groups; the kernel skips work-items outside the
// image.
void RenderEngine::enqueue_render(const cl::NDRange& offset, int64_t width, int64_t height) {
    EngineState& s = *state;
    check_cl(s.queue.enqueueNDRangeKernel(s.render_kernel, offset,
                                          cl::NDRange(round_up_to_16(width), round_up_to_16(height)),
                                          cl::NDRange(work_group_edge, work_group_edge)),
             "clEnqueueNDRangeKernel");
}

void RenderEngine::render_pass(int32_t sample_base) {
    EngineState& s = *state;
    check_cl(s.render_kernel.setArg(3, cl_int{sample_base}), "clSetKernelArg");
    if (scene.unlimited) {
        enqueue_render(cl::NullRange, scene.width, scene.height);
        check_cl(s.queue.finish(), "clFinish");
        return;
    }

    const int64_t tile = power_of_two(scene.tile_size_log2);
    const int64_t columns = tiles_along(scene.width, tile);
    const int64_t rows = tiles_along(scene.height, tile);
    if (rows <= 0 || columns <= 0) return;
    const int64_t tiles_per_pass = columns * rows;

    // Batches of about half a second of device work between two waits; the
    // batch size follows the measured wait after every batch.
    int64_t enqueued = 0;
    for (int64_t y = 0; y < scene.height; y += tile) {
        for (int64_t x = 0; x < scene.width; x += tile) {
            enqueue_render(cl::NDRange(x, y), std::min<int64_t>(scene.width - x, tile),
                           std::min<int64_t>(scene.height - y, tile));
            ++enqueued;
            if (enqueued >= s.tiles_per_batch) {
                const auto before = std::chrono::steady_clock::now();
                check_cl(s.queue.finish(), "clFinish");
                const auto wait = std::chrono::steady_clock::now() - before;
                const int64_t wait_us = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
                s.tiles_per_batch = retuned_tiles_per_batch(s.tiles_per_batch, enqueued, wait_us, tiles_per_pass);
                enqueued = 0;
            }
        }
    }
    if (enqueued > 0) check_cl(s.queue.finish(), "clFinish");
}

RgbaPixels RenderEngine::read_image(const ImagingParams& params, int32_t samples) {
    EngineState& s = *state;
    const cl_float inv_samples = samples > 0 ? 1.0f / static_cast<float>(samples) : 0.0f;
    check_cl(s.imaging_kernel.setArg(0, s.accum_buffer), "clSetKernelArg");
    check_cl(s.imaging_kernel.setArg(1, s.output_buffer), "clSetKernelArg");
    check_cl(s.imaging_kernel.setArg(2, cl_int{scene.width}), "clSetKernelArg");
    check_cl(s.imaging_kernel.setArg(3, cl_int{scene.height}), "clSetKernelArg");
    check_cl(s.imaging_kernel.setArg(4, inv_samples), "clSetKernelArg");
    check_cl(s.imaging_kernel.setArg(5, cl_float{params.exposure}), "clSetKernelArg");
    check_cl(s.imaging_kernel.setArg(6, cl_float{params.contrast}), "clSetKernelArg");
    check_cl(s.queue.enqueueNDRangeKernel(s.imaging_kernel, cl::NullRange,
                                          cl::NDRange(round_up_to_16(scene.width), round_up_to_16(scene.height)),
                                          cl::NDRange(work_group_edge, work_group_edge)),
             "clEnqueueNDRangeKernel");
    check_cl(s.queue.finish(), "clFinish");

    RgbaPixels pixels(pixel_count(scene) * picture_bytes_per_pixel, 0);
    check_cl(s.queue.enqueueReadBuffer(s.output_buffer, CL_TRUE, 0, pixels.size(), pixels.data()),
             "clEnqueueReadBuffer");
    return pixels;
}
