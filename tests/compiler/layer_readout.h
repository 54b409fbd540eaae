#pragma once
// A value of a layer read back through the program that the composer writes
// for the layer, built and run as the engine runs it.
//
// The layer renders a 16 × 16 image whose pixel (gx, gy) lies at the point
// centre + (gx - 8) / 4 - (gy - 8) / 4 i (sample 0 sits on the pixel itself).
// Its outside colouring's final section turns the value, an expression of what
// final code sees (#z, #numiter, #pixel), into the colour index
// 0.3 + 0.2 · value / range, on a grey ramp from black at entry 0 to white at
// entry 255: each value within ±range has a grey of its own (entries 40 to
// 200), and none of them is black. The layer has no inside colouring, so
// pixels that stay inside are black. A test knows the value from the
// mathematics and expects the grey of that value on the ramp.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/compiler/composer_render.h"
#include "tests/compiler/expected_colours.h"

// What a readout colours: `value`, which lies within ±`range`.
struct Readout {
    std::string value;
    double range;
};

// The colour index of a value is readout_middle + readout_spread · value / range.
const double readout_middle = 0.3, readout_spread = 0.2;

inline double readout_index(const Readout& readout, double value) {
    return readout_middle + readout_spread * value / readout.range;
}

// Black at entry 0 rising to white at entry 255: entry e holds sRGB byte e.
inline void use_readout_gradient(Layer& layer) {
    layer.gradient_smooth = false;
    layer.gradient = {{0, 0, 0, 0}, {255, 255, 255, 255}};
}

// The one-layer scene of 16 × 16 pixels that colours `readout` of `layer`.
inline Scene readout_scene(Layer layer, int precision, const Readout& readout) {
    layer.magn = 1;
    layer.angle = 0;
    layer.stretch = 1;
    use_readout_gradient(layer);
    layer.inside = ColoringFormula{};
    layer.solid_color = 0;
    layer.transparent = false;
    std::ostringstream final_code;
    final_code.precision(17);
    final_code << "#index = " << readout_middle << " + " << readout_spread << " * (" << readout.value << ") / "
               << readout.range;
    layer.outside = ColoringFormula{};
    layer.outside.final = final_code.str();
    layer.outside_transfer = "linear";
    layer.outside_repeat = true;
    Scene scene;
    scene.width = 16;
    scene.height = 16;
    scene.precision = precision;
    scene.layers = {layer};
    return scene;
}

// The point of pixel (gx, gy) of a readout scene of `layer`.
inline std::complex<double> readout_point(const Layer& layer, int gx, int gy) {
    return {layer.center_re + (gx - 8) * 0.25, layer.center_im - (gy - 8) * 0.25};
}

// The colour of the readout of `value`: the colour index t lies at entry
// 400 · t of the ramp, whose entry e is sRGB byte e in linear light; between
// two entries the colour runs linearly from one to the other.
inline Rgba readout_colour(const Readout& readout, double value) {
    const double position = 400 * readout_index(readout, value);
    const double entry = std::floor(position), part = position - entry;
    const float grey = static_cast<float>(srgb_decoded(entry / 255) * (1 - part) + srgb_decoded((entry + 1) / 255) * part);
    return {grey, grey, grey, 1.0f};
}

// The value whose readout colour has the red of `colour` (the readout's
// colours rise with the value), for messages.
inline double readout_value_of(const Readout& readout, const Rgba& colour) {
    double low = -readout.range, high = readout.range;
    for (int k = 0; k < 60; ++k) {
        const double middle = (low + high) / 2;
        (readout_colour(readout, middle).r < colour.r ? low : high) = middle;
    }
    return (low + high) / 2;
}

// Expects the colour of the readout of `value`, give or take `tolerance`: a
// colour between those of value - tolerance and value + tolerance.
inline void expect_readout(const Rgba& actual, const Readout& readout, double value, double tolerance,
                           const std::string& where) {
    ASSERT_LE(std::fabs(value), readout.range) << where << ": the host's value lies outside the readout";
    const Rgba low = readout_colour(readout, value - tolerance), high = readout_colour(readout, value + tolerance);
    const float margin = 2e-6f;  // the rounding of the colour path
    bool within = actual.a == 1.0f;
    for (const auto channel : {&Rgba::r, &Rgba::g, &Rgba::b}) {
        within = within && actual.*channel >= low.*channel - margin && actual.*channel <= high.*channel + margin;
    }
    EXPECT_TRUE(within) << where << ": " << readout.value << " is " << readout_value_of(readout, actual)
                        << ", not " << value << " ± " << tolerance;
}

// Expects the black of a pixel that stays inside.
inline void expect_inside(const Rgba& actual, const std::string& where) {
    expect_colour(actual, Rgba{0, 0, 0, 1}, where + " should stay inside");
}
