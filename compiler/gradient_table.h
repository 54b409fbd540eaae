#pragma once
// Colour tables of the generated program: the sRGB decoding of 8-bit channels
// and the 400-entry colour gradient of a layer.
//
// Gradient table contract (what a lookup in the generated code may rely on):
// - 400 entries, entry-major, each entry red, green, blue as linear floats:
//   float entry * 3 + channel. Entry i is the colour at gradient position
//   i / 400; the gradient point at index k sits exactly on entry k.
// - The entries form a ring: entry 399 is followed by entry 0, and the colours
//   between the last point and the first run across that end. A repeating
//   lookup interpolates from entry 399 into entry 0.
// - The ends of the gradient are entry 0 (position 0) and entry 399 (the last
//   entry). A lookup that clamps instead of repeating must clamp its position to
//   0..399, so that a colour index beyond the end gets entry 399, never the wrap
//   back into entry 0.

#include <cstdint>
#include <vector>

#include "scene/scene.h"

// Entries of a gradient table (three floats each).
constexpr int gradient_entries = 400;

// The linear value of the 8-bit sRGB channel in the low byte of `value`
// (callers pass a packed colour shifted by 0, 8 or 16 bits). Entry 0 is 0.0,
// entry 255 is 1.0. The 256-entry table behind it is built once, thread-safely.
float srgb_to_linear(uint32_t value);

// Decodes every byte of a gradient byte table (1200 bytes, entry-major RGB).
std::vector<float> linearize_gradient(const std::vector<uint8_t>& bytes);

// The gradient of a layer from its points (in any order) and its smooth flag:
// 1200 linear floats, as described above. No points give 1200 zeros; a single
// point gives its colour everywhere. Smooth mode interpolates each channel with
// a monotone cubic (it never leaves the range of a segment's two end values);
// linear mode interpolates linearly. Points that share an index make a hard step
// there: the segment between them is empty, and the point later in the list
// holds the shared entry. An index outside 0..399 is wrapped into it, as the
// scene reader does.
std::vector<float> build_gradient_table(const Layer& layer);
