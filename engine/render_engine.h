#pragma once
// The render engine: the one object that talks to an OpenCL device. It builds
// the program of a scene, accumulates samples pass by pass and returns 8-bit
// sRGB pictures.
//
// Use: construct; optionally write state->requested_device; reset(scene); read
// scene.samples_per_pass_log2 for the samples that one pass adds; call
// render_pass and read_image as often as wanted; reset again for the next render.
// One thread only. Every failure is a std::runtime_error.

#include <CL/opencl.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/scene.h"

// Tone mapping of read_image; 1 and 1 leave the picture unchanged.
struct ImagingParams {
    float exposure = 1.0f;  // linear gain
    float contrast = 1.0f;  // around mid-grey 0.18
};

// width x height x 4 bytes, rows top first, each pixel R, G, B, A (A always 255),
// sRGB-encoded; width and height travel beside it.
using RgbaPixels = std::vector<uint8_t>;

// Every OpenCL object of the engine and the caches that belong to them. Handles
// are declared in creation order, so they are released in reverse.
struct EngineState {
    cl::Device device;
    cl::Context context;
    cl::CommandQueue queue;    // in order, profiling enabled
    cl::Program program;       // after a failed build: the program that failed
    cl::Kernel render_kernel;  // "render_scene"
    cl::Kernel imaging_kernel; // "imaging"
    cl::Buffer accum_buffer;   // float4 per pixel: summed linear RGB and alpha
    cl::Buffer output_buffer;  // uchar4 per pixel: the RGBA8 picture
    int32_t buffer_width = 0;
    int32_t buffer_height = 0;
    int32_t device_precision = 1;  // the Scene.precision that `device` was chosen for
    std::string built_source;      // source of the last successful build
    std::string requested_device;  // written by the caller before reset; empty means automatic
    std::string active_device_name;
    int32_t tiles_per_batch = 1;    // tiles enqueued before the engine waits for the device
    int32_t probed_tile_log2 = -1;  // probe result of the current program; -1: not probed
    double probed_ns_per_pixel = 0.0;
};

class RenderEngine {
public:
    RenderEngine();
    ~RenderEngine();
    RenderEngine(const RenderEngine&) = delete;
    RenderEngine& operator=(const RenderEngine&) = delete;

    // Prepares a render of `new_scene`: chooses the device when the precision or
    // the requested device changed (printing "Using device: "), composes and
    // builds the program when its source changed, (re)allocates the buffers for
    // a new size, resolves the automatic samples per pass and tile size in
    // `scene` (printing "Config: " after a new device or build) and clears the
    // accumulated samples. `verbose` adds the program dump and the probe report.
    // The program is built on a thread with a large stack (engine/large_stack.h).
    // Throws std::runtime_error: "scene has no layers", the device-choice
    // messages, an image too large for the device or this process (before
    // anything is built or allocated, engine/image_memory.h), the composer's
    // refusals, a program text too large to build,
    // "OpenCL build error:\n" with the build log, or "<call> failed (<code>)";
    // after a throw the next reset sets everything up afresh.
    void reset(const Scene& new_scene, bool verbose = false);

    // Adds one pass (2^scene.samples_per_pass_log2 samples per pixel) whose first
    // sample has the global number `sample_base`; returns when the device is done.
    void render_pass(int32_t sample_base);

    // The picture of the accumulated samples, `samples` being how many each pixel
    // holds (0 or less gives black).
    RgbaPixels read_image(const ImagingParams& params, int32_t samples);

    std::unique_ptr<EngineState> state;
    Scene scene;  // copy of the last reset's scene, with the automatic fields resolved
    bool initialised = false;

private:
    void set_up_device();
    void build_program(const std::string& source);
    void allocate_buffers();
    void enqueue_render(const cl::NDRange& offset, int64_t width, int64_t height);
};
