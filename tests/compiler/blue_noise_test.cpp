// The void-and-cluster blue-noise map.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>

#include "compiler/blue_noise.h"

namespace {

// Toroidal distance between two cells, squared.
int torus_distance2(int a, int b) {
    int dx = std::abs(a % blue_noise_size - b % blue_noise_size);
    int dy = std::abs(a / blue_noise_size - b / blue_noise_size);
    dx = std::min(dx, blue_noise_size - dx);
    dy = std::min(dy, blue_noise_size - dy);
    return dx * dx + dy * dy;
}

// Each seed's map, generated once for all tests.
const std::vector<uint8_t>& map_for(uint32_t seed) {
    static std::map<uint32_t, std::vector<uint8_t>> maps;
    auto it = maps.find(seed);
    if (it == maps.end()) it = maps.emplace(seed, generate_blue_noise(seed)).first;
    return it->second;
}

}  // namespace

TEST(BlueNoise, DeterministicPerSeed) {
    const std::vector<uint8_t>& a = map_for(0x12345678);
    ASSERT_EQ(a.size(), 4096u);
    EXPECT_EQ(generate_blue_noise(0x12345678), a);
    EXPECT_NE(map_for(0x87654321), a);
}

TEST(BlueNoise, HistogramOfRanks) {
    // Ranks 0..4095 are distinct, so value v occurs once for every rank r with
    // r * 255 / 4095 == v: 17 zeros, every value up to 254, exactly one 255.
    std::array<int, 256> expected{};
    for (int r = 0; r < 4096; ++r) ++expected[r * 255 / 4095];
    for (uint32_t seed : {1u, 0x12345678u, 0x87654321u}) {
        std::array<int, 256> histogram{};
        for (uint8_t v : map_for(seed)) ++histogram[v];
        EXPECT_EQ(histogram, expected) << "seed " << seed;
        EXPECT_EQ(histogram[0], 17);
        EXPECT_EQ(histogram[255], 1);
    }
}

TEST(BlueNoise, LowRanksAreSpreadAndEveryRegionIsBalanced) {
    for (uint32_t seed : {1u, 0x12345678u, 0x87654321u}) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t>& map = map_for(seed);
        // The lowest 257 ranks (values 0..15) never touch, and the lowest 65
        // (values 0..3) keep at least 5 cells apart; as many random cells would
        // touch dozens of times.
        std::vector<int> lowest;
        for (int cell = 0; cell < 4096; ++cell) {
            if (map[cell] <= 15) lowest.push_back(cell);
        }
        ASSERT_EQ(lowest.size(), 257u);
        for (size_t i = 0; i < lowest.size(); ++i) {
            for (size_t j = i + 1; j < lowest.size(); ++j) {
                const int d2 = torus_distance2(lowest[i], lowest[j]);
                EXPECT_GT(d2, 2) << "cells " << lowest[i] << " and " << lowest[j] << " touch";
                if (map[lowest[i]] <= 3 && map[lowest[j]] <= 3) {
                    EXPECT_GE(d2, 25) << "cells " << lowest[i] << " and " << lowest[j];
                }
            }
        }
        // Thresholded at one half, each 8 x 8 block holds close to 32 cells
        // (white noise would stray by 4 on average).
        for (int by = 0; by < 8; ++by) {
            for (int bx = 0; bx < 8; ++bx) {
                int below = 0;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) below += map[(by * 8 + y) * blue_noise_size + bx * 8 + x] < 128;
                }
                EXPECT_GE(below, 27) << "block " << bx << "," << by;
                EXPECT_LE(below, 37) << "block " << bx << "," << by;
            }
        }
    }
}
