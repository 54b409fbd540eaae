#include "engine/tile_probe.h"

#include <algorithm>
#include <iostream>

namespace {

constexpr int probe_edge = 128;

// Device time of one probe run in nanoseconds, or a negative value when the run
// could not be launched or its profiling counters could not be read.
double timed_probe_run(const cl::CommandQueue& queue, const cl::Kernel& render_kernel) {
    cl::Event event;
    cl_int err = queue.enqueueNDRangeKernel(render_kernel, cl::NullRange, cl::NDRange(probe_edge, probe_edge),
                                            cl::NDRange(work_group_edge, work_group_edge), nullptr, &event);
    if (err != CL_SUCCESS) return -1.0;
    if (event.wait() != CL_SUCCESS) return -1.0;
    cl_ulong start = 0;
    cl_ulong end = 0;
    if (event.getProfilingInfo(CL_PROFILING_COMMAND_START, &start) != CL_SUCCESS) return -1.0;
    if (event.getProfilingInfo(CL_PROFILING_COMMAND_END, &end) != CL_SUCCESS) return -1.0;
    return static_cast<double>(end - start);
}

// The report of a probe whose runs took `best_ns` (negative: not timed; the
// time and the safe edge are then shown as 0).
void print_probe_report(const cl::Device& device, double best_ns, const ProbeResult& result) {
    cl_uint compute_units = 0;
    if (device.getInfo(CL_DEVICE_MAX_COMPUTE_UNITS, &compute_units) != CL_SUCCESS) compute_units = 0;
    const double safe_edge = best_ns < 0.0 ? 0.0 : probe_safe_edge(result.ns_per_pixel);
    std::cout << "Probe: " << std::max(best_ns, 0.0) / 1e6 << " ms at " << probe_edge << "x" << probe_edge << " ("
              << result.ns_per_pixel << " ns/px); CU=" << compute_units
              << "; safety_px=" << static_cast<int64_t>(safe_edge)
              << " -> tile=" << power_of_two(result.tile_size_log2) << "px\n";
}

}  // namespace

ProbeResult probe_tile_size(const cl::Device& device, const cl::CommandQueue& queue,
                            cl::Kernel& render_kernel, bool verbose) {
    double best_ns = -1.0;
    if (render_kernel.setArg(3, cl_int{0}) == CL_SUCCESS) {
        const double first = timed_probe_run(queue, render_kernel);
        const double second = first < 0.0 ? -1.0 : timed_probe_run(queue, render_kernel);
        if (second >= 0.0) best_ns = std::min(first, second);
    }
    const ProbeResult result = best_ns < 0.0 ? unmeasured_probe_result() : probe_result_from_time(best_ns);
    if (verbose) print_probe_report(device, best_ns, result);
    return result;
}
