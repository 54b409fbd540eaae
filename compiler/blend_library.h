#pragma once
// The layer blend functions of every generated program, always in float.
// Colours are float4 with straight (not premultiplied) alpha: .xyz linear RGB,
// .w alpha. render_scene composites the layers bottom-up with them:
//     canvas = blend_<mode>(canvas, src, opacity);
//
// Functions, in text order:
//   blend_normal(dst, src, opacity)        source-over
//   rgb_to_hsl3(r, g, b) -> float3 (h in 0..1, s, l)
//   _hsl_chan(n, h, s, l), hsl_to_rgb3(h, s, l) -> float3 (r, g, b)
//   _blend_finalize(dst, blended, src_alpha, opacity)
//   blend_multiply, blend_screen, blend_overlay, blend_darken, blend_lighten,
//   blend_subtraction, blend_addition, blend_color, blend_luminance,
//   blend_saturation, blend_hsladd (dst, src, opacity)
// The non-normal blends mix their blended colour with dst by src.w * opacity,
// clamp it to 0..1 and take the alpha of source-over.

#include <string>

// The fixed blend library text, ending in a newline.
const std::string& blend_library_source();
