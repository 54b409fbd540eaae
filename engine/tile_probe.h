#pragma once
// The tile-size probe: times the render kernel once per built program to size
// tiles so that one dispatch takes at most about half a second.

#include <CL/opencl.hpp>

#include "engine/render_tuning.h"

// Runs `render_kernel` (arguments 0 to 2 already set) twice over 128 x 128
// work-items with sample_base 0 and concludes from the faster run. A run that
// cannot be launched or timed gives unmeasured_probe_result(). With `verbose` a
// "Probe: " report line goes to standard output. The runs add samples to the
// accumulation buffer, which the caller clears afterwards.
ProbeResult probe_tile_size(const cl::Device& device, const cl::CommandQueue& queue,
                            cl::Kernel& render_kernel, bool verbose);
