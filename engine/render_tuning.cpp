/*
 * Pure sizing arithmetic for the engine. The probe's faster time over 128 x 128 work-items becomes
 * a time per pixel, then the largest power-of-two tile edge that fits half a second; that time per
 * pixel also seeds the batch size, and each measured wait retunes it.
 */
#include "engine/render_tuning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double half_second_ns = 5e8;
constexpr int64_t half_second_us = 500000;
constexpr int64_t max_int32 = std::numeric_limits<int32_t>::max();

}  // namespace

int64_t round_up_to_16(int64_t n) {
    if (n <= 0) return 0;
    // E.g. 17 gives (17 + 15) / 16 * 16 = 32.
    return (n + work_group_edge - 1) / work_group_edge * work_group_edge;
}

int32_t power_of_two(int32_t log2) {
    return int32_t{1} << std::clamp(log2, 0, max_power_log2);
}

int32_t limited_tile_size_log2(int32_t tile_size_log2) {
    return std::clamp(tile_size_log2, 4, max_power_log2);
}

int32_t limited_samples_per_pass_log2(int32_t samples_per_pass_log2) {
    return std::clamp(samples_per_pass_log2, 0, max_power_log2);
}

int32_t auto_samples_per_pass_log2(int32_t sampling_level, bool host_unified) {
    const int32_t limit = host_unified ? 0 : 3;
    return std::min(std::max(sampling_level, 0), limit);
}

int64_t tiles_along(int64_t size, int64_t tile_edge) {
    // Ceiling division: size 100, edge 32 gives 131 / 32 = 4 tiles.
    return (size - 1 + tile_edge) / tile_edge;
}

double probe_safe_edge(double ns_per_pixel) {
    return std::sqrt(half_second_ns / std::max(1e-6, ns_per_pixel));
}

ProbeResult probe_result_from_time(double best_ns) {
    ProbeResult result;
    result.ns_per_pixel = best_ns / 16384.0;
    // E.g. 819200 ns gives 50 ns/px; the safe edge is sqrt(5e8 / 50) ≈ 3162, so log2 ≈ 11.6 and
    // the clamp gives 9 (512 px).
    const double edge = std::max(32.0, probe_safe_edge(result.ns_per_pixel));
    result.tile_size_log2 = std::clamp(static_cast<int32_t>(std::floor(std::log2(edge))), 5, 9);
    return result;
}

ProbeResult unmeasured_probe_result() {
    return ProbeResult{5, 0.0};
}

int32_t initial_tiles_per_batch(int32_t tile_size_log2, double ns_per_pixel) {
    const double edge = power_of_two(tile_size_log2);
    const double tile_ns = edge * ns_per_pixel * edge;
    // Zero and NaN fail this test and give 1.
    if (!(tile_ns > 0.0)) return 1;
    // A tile estimated below about 0.23 ns would give more than 2^31 - 1 tiles.
    const double tiles = std::floor(half_second_ns / tile_ns);
    if (tiles >= static_cast<double>(max_int32)) return static_cast<int32_t>(max_int32);
    return std::max(1, static_cast<int32_t>(tiles));
}

int32_t retuned_tiles_per_batch(int32_t current, int64_t tiles_enqueued, int64_t wait_us,
                                int64_t tiles_per_pass) {
    if (wait_us <= 0) return current;
    const int64_t upper = std::min(tiles_per_pass, max_int32);
    // E.g. 10 tiles waited 2000000 us gives 10 * 500000 / 2000000 = 2.
    const int64_t tiles = tiles_enqueued * half_second_us / wait_us;
    return static_cast<int32_t>(std::clamp<int64_t>(tiles, 1, std::max<int64_t>(upper, 1)));
}
