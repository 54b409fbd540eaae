#pragma once
// A 64 x 64 toroidal blue-noise threshold map (void-and-cluster ordering).

#include <cstdint>
#include <vector>

// Side of the map; the kernel reads cell (gy & 63) * 64 + (gx & 63).
constexpr int blue_noise_size = 64;

// The map for `seed` (not 0): 4096 bytes, row-major. Cell values are the cells'
// ranks in the void-and-cluster order scaled to 0..255 (rank * 255 / 4095,
// truncated), so every value 0..254 occurs and 255 exactly once. The same seed
// always gives the same map.
std::vector<uint8_t> generate_blue_noise(uint32_t seed);
