#pragma once
// The colours that a composed program's render should hold, computed on the
// host as the kernel computes them: the repeating gradient lookup of a colour
// index, and comparisons that name the pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "tests/compiler/composer_render.h"

// A gradient value as the device sees it: written into the program with 8
// digits after the point.
inline float as_written(float value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(8) << value;
    return std::stof(text.str());
}

inline Rgba table_colour(const std::vector<float>& table, int entry) {
    return {as_written(table[entry * 3]), as_written(table[entry * 3 + 1]), as_written(table[entry * 3 + 2]), 1.0f};
}

// The colour of the repeating gradient lookup at position t, as the kernel computes it.
inline Rgba ring_lookup(const std::vector<float>& table, float t) {
    t = t - std::floor(t);
    const float fidx = t * 400;
    const int idx0 = static_cast<int>(fidx) % 400;
    const int idx1 = (idx0 + 1) % 400;
    const float frac = fidx - std::floor(fidx);
    const Rgba a = table_colour(table, idx0), b = table_colour(table, idx1);
    return {a.r * (1.0f - frac) + b.r * frac, a.g * (1.0f - frac) + b.g * frac, a.b * (1.0f - frac) + b.b * frac,
            1.0f};
}

inline void expect_colour(const Rgba& actual, const Rgba& expected, const std::string& where,
                          float tolerance = 2e-6f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << where;
}

// The accumulated colour of pixel (gx, gy).
inline Rgba at(const std::vector<Rgba>& accum, const Scene& scene, int gx, int gy) {
    return accum[static_cast<size_t>(gy) * scene.width + gx];
}
