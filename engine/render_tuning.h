#pragma once
// The render engine's sizing arithmetic: powers of two, the 16 x 16 work-group
// rounding, the tile grid, the tile-size probe's conclusion and the batch sizes.
// Pure functions, kept apart from the OpenCL calls.

#include <cstdint>

// What one tile-size probe found.
struct ProbeResult {
    int32_t tile_size_log2 = 5;
    double ns_per_pixel = 0.0;  // 0 means not measured
};

// The work-group edge of both kernels; every global range is a multiple of it.
constexpr int64_t work_group_edge = 16;

// Largest exponent whose power of two fits a 32-bit int.
constexpr int32_t max_power_log2 = 30;

// `n` rounded up to a multiple of 16 (0 for n <= 0).
int64_t round_up_to_16(int64_t n);

// 2^`log2` with `log2` limited to 0..30, so the power always fits a 32-bit int.
int32_t power_of_two(int32_t log2);

// A tile size as given by the caller, limited to 4..30: tiles below 16 pixels
// would cover whole 16 x 16 work-groups anyway and overlap, giving the pixels
// in the overlaps a pass's samples more than once.
int32_t limited_tile_size_log2(int32_t tile_size_log2);

// Samples per pass as given by the caller, limited to 0..30.
int32_t limited_samples_per_pass_log2(int32_t samples_per_pass_log2);

// The automatic samples per pass: up to 8 samples per dispatch on a device with
// its own memory, 1 on a host-unified device.
int32_t auto_samples_per_pass_log2(int32_t sampling_level, bool host_unified);

// Number of tiles of edge `tile_edge` along an image side of `size` pixels.
int64_t tiles_along(int64_t size, int64_t tile_edge);

// The edge in pixels whose dispatch would take half a second at `ns_per_pixel`.
double probe_safe_edge(double ns_per_pixel);

// The probe's conclusion from the better of its two run times (nanoseconds for
// 128 x 128 work-items): the largest tile from 32 to 512 pixels whose dispatch
// is estimated to take at most half a second.
ProbeResult probe_result_from_time(double best_ns);

// The probe's conclusion when its runs could not be launched or timed: 32-pixel
// tiles (log2 5), the smallest automatic tile and so the shortest dispatches on
// a device of unknown speed; the time per pixel stays unmeasured (0).
ProbeResult unmeasured_probe_result();

// Tiles that fill about half a second of device time, from the probe's time per
// pixel; 1 when nothing was measured, at most 2^31 - 1.
int32_t initial_tiles_per_batch(int32_t tile_size_log2, double ns_per_pixel);

// The batch size after a wait of `wait_us` microseconds for `tiles_enqueued`
// tiles: the tiles that fill half a second, between 1 and `tiles_per_pass`
// (itself capped at 2^31 - 1). A wait of 0 leaves `current` unchanged.
int32_t retuned_tiles_per_batch(int32_t current, int64_t tiles_enqueued, int64_t wait_us,
                                int64_t tiles_per_pass);
