#pragma once
// Checks of the colours that a composed program's render holds: the sRGB
// decoding that expected colours are worked out with, and comparisons that
// name the pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/compiler/composer_render.h"

// The linear-light value of an sRGB-encoded value x in 0..1 (the sRGB
// standard's decoding curve).
inline double srgb_decoded(double x) {
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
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
