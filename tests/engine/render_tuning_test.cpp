/*
 * Checks the engine's tuning helpers against fixed inputs: vendor ranking from device strings,
 * exponents clamped into a power-of-two range, rounding to a 16-pixel grid, and batch sizes
 * derived from a timed probe. The edge inputs are zero, negatives and the int32 maximum, which pin
 * down where each helper clamps. The probe and batch cases are worked from a half-second budget of
 * 5e8 ns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "engine/device_choice.h"
#include "engine/render_tuning.h"

namespace {

// Top of the int32 range, used as an input where a helper must clamp.
constexpr int32_t max_int32 = std::numeric_limits<int32_t>::max();

// Matching is case-sensitive: "NVIDIA" ranks 0, but "Nvidia" ranks 2. Upper-case "AMD" or "ATI"
// anywhere in the string ranks 1. "NVIDIA and AMD" gives 0, so the NVIDIA match wins over the AMD
// one. An empty string gets the fallback rank 2.
TEST(VendorRank, SubstringsDecideTheRank) {
    const struct {
        const char* vendor;
        int32_t rank;
    } cases[] = {
        {"NVIDIA Corporation", 0},
        {"NVIDIA and AMD", 0},
        {"Advanced Micro Devices, Inc. (AMD)", 1},
        {"ATI Technologies", 1},
        {"CREATIVE", 1},  // an upper-case ATI inside a longer word counts
        {"Nvidia", 2},
        {"amd", 2},
        {"Advanced Micro Devices, Inc.", 2},
        {"Intel(R) Corporation", 2},
        {"The pocl project", 2},
        {"", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(vendor_string_rank(c.vendor), c.rank) << c.vendor;
}

// The exponent is clamped to [0, 30], so the result always fits an int32: -3 gives 2^0 = 1, and 31
// or max_int32 give 2^30.
TEST(RenderTuning, PowersOfTwoNeverOverflow) {
    EXPECT_EQ(power_of_two(0), 1);
    EXPECT_EQ(power_of_two(-3), 1);
    EXPECT_EQ(power_of_two(8), 256);
    EXPECT_EQ(power_of_two(30), 1 << 30);
    EXPECT_EQ(power_of_two(31), 1 << 30);
    EXPECT_EQ(power_of_two(max_int32), 1 << 30);
}

// Tile log2 is clamped to [4, 30], so -1 becomes 4 and 31 becomes 30. Samples log2 is clamped to
// [0, 30].
TEST(RenderTuning, GivenSizesAreLimited) {
    // Tiles below 16 pixels are raised to 16; nothing beyond 2^30.
    const int32_t tiles[][2] = {{-1, 4}, {0, 4}, {3, 4}, {4, 4}, {9, 9}, {30, 30}, {31, 30}, {max_int32, 30}};
    for (const auto& t : tiles) EXPECT_EQ(limited_tile_size_log2(t[0]), t[1]) << t[0];
    const int32_t samples[][2] = {{-5, 0}, {0, 0}, {3, 3}, {30, 30}, {31, 30}, {max_int32, 30}};
    for (const auto& s : samples) EXPECT_EQ(limited_samples_per_pass_log2(s[0]), s[1]) << s[0];
}

// Without the flag, the result follows the input up to 3: 2 stays 2, 7 becomes 3, and -4 becomes
// 0. With the flag set, the result is 0 whatever the first argument.
TEST(RenderTuning, AutomaticSamplesPerPass) {
    EXPECT_EQ(auto_samples_per_pass_log2(0, false), 0);
    EXPECT_EQ(auto_samples_per_pass_log2(2, false), 2);
    EXPECT_EQ(auto_samples_per_pass_log2(7, false), 3);
    EXPECT_EQ(auto_samples_per_pass_log2(-4, false), 0);
    EXPECT_EQ(auto_samples_per_pass_log2(7, true), 0);
}

// Rounding 37 up gives 48. Zero stays 0. max_int32 rounds to 2^31, which is beyond int32, so the
// result type must be wider. tiles_along is a ceiling division: 37 / 16 gives 3, and max_int32
// across 2^30-pixel tiles gives 2.
TEST(RenderTuning, RoundingAndTileGrid) {
    EXPECT_EQ(round_up_to_16(1), 16);
    EXPECT_EQ(round_up_to_16(16), 16);
    EXPECT_EQ(round_up_to_16(37), 48);
    EXPECT_EQ(round_up_to_16(0), 0);
    EXPECT_EQ(round_up_to_16(max_int32), int64_t{1} << 31);
    EXPECT_EQ(tiles_along(37, 16), 3);
    EXPECT_EQ(tiles_along(21, 32), 1);
    EXPECT_EQ(tiles_along(max_int32, 16), (int64_t{max_int32} + 15) / 16);
    EXPECT_EQ(tiles_along(max_int32, int64_t{1} << 30), 2);
}

// The edge is sqrt(5e8 / ns per pixel), and the largest power of two at or below it is taken
// within 2^5..2^9. For example, 5000 ns/pixel gives sqrt(1e5) ≈ 316, so 256 = 2^8. 488281.25 ns
// gives sqrt(1024) = 32 exactly, so 2^5.
TEST(RenderTuning, ProbeChoosesTilesFrom32To512) {
    // 16384 work-items; ns per pixel -> safe edge sqrt(5e8 / ns).
    const struct {
        double best_ns;
        int32_t tile_log2;
    } cases[] = {
        {0.0, 9},                    // immeasurably fast: the largest tile
        {16384.0 * 1e-3, 9},         // edge 707
        {16384.0 * 1000.0, 9},       // edge 707
        {16384.0 * 5000.0, 8},       // edge 316
        {16384.0 * 488281.25, 5},    // edge exactly 32
        {16384.0 * 1e9, 5},          // slower than 32 px per half second
    };
    for (const auto& c : cases) {
        const ProbeResult result = probe_result_from_time(c.best_ns);
        EXPECT_EQ(result.tile_size_log2, c.tile_log2) << c.best_ns;
        // ns_per_pixel is the probe time divided by the 16384 work-items.
        EXPECT_DOUBLE_EQ(result.ns_per_pixel, c.best_ns / 16384.0);
    }
    // Without a measurement, the smallest tile (2^5) and zero ns are used.
    EXPECT_EQ(unmeasured_probe_result().tile_size_log2, 5);
    EXPECT_EQ(unmeasured_probe_result().ns_per_pixel, 0.0);
}

// The batch is 5e8 ns divided by (tile edge squared × ns per pixel), kept within [1, max_int32].
// For example, 2^8 = 256 gives 65536 pixels at 1 ns, so 5e8 / 65536 = 7629. Zero ns gives 1.
TEST(RenderTuning, InitialBatchFillsHalfASecond) {
    EXPECT_EQ(initial_tiles_per_batch(8, 0.0), 1);              // not measured
    EXPECT_EQ(initial_tiles_per_batch(8, 1.0), 7629);           // 5e8 / 65536
    EXPECT_EQ(initial_tiles_per_batch(5, 1e6), 1);              // one tile takes longer
    EXPECT_EQ(initial_tiles_per_batch(-2, 1.0), 500000000);     // edge 2^max(0, -2) = 1
    // A tile estimated below 0.23 ns would overflow 32 bits.
    EXPECT_EQ(initial_tiles_per_batch(0, 1e-12), max_int32);
    // Log2 31 is limited to 30, so a tile holds 2^60 pixels, far beyond half a second, and the
    // batch is 1.
    EXPECT_EQ(initial_tiles_per_batch(31, 1.0), 1);             // edge limited to 2^30
}

// The third argument is in microseconds. Two tiles in 100000 µs scale to 10 tiles per half second.
// Two tiles in 10 µs would be 1e5, capped at the pass's 100. One tile in 2 s is 0.25, raised to 1.
// 5000 tiles per µs is 2.5e9, clamped to max_int32.
TEST(RenderTuning, RetunedBatchStaysWithinThePass) {
    EXPECT_EQ(retuned_tiles_per_batch(3, 2, 0, 100), 3);        // no measurable wait
    EXPECT_EQ(retuned_tiles_per_batch(3, 2, 100000, 100), 10);  // 2 tiles in 0.1 s
    EXPECT_EQ(retuned_tiles_per_batch(3, 2, 10, 100), 100);     // capped at the pass
    EXPECT_EQ(retuned_tiles_per_batch(3, 1, 2000000, 100), 1);  // at least one
    EXPECT_EQ(retuned_tiles_per_batch(3, 5000, 1, int64_t{1} << 40), max_int32);  // 2.5e9 tiles
}

}  // namespace
