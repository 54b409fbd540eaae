/*
 * Holds the OpenCL layer blend functions as one raw string, handed out by blend_library_source.
 * Every function works in float whatever precision the render uses. The non-normal modes differ
 * only in how they form the blended colour; one shared step then mixes it with dst and sets alpha.
 */
#include "compiler/blend_library.h"

namespace {

// blend_normal divides by the new alpha, so a result below 1e-6 alpha comes back as transparent
// black. For example, dst (1,0,0,1), src (0,1,0,0.5) and opacity 1 give a = 0.5, out_a = 1 and rgb
// (0.5,0.5,0). rgb_to_hsl3 leaves hue and saturation 0 for greys. hsl_to_rgb3 calls _hsl_chan with
// n 0, 8 and 4; for h 0, s 1, l 0.5, k is 0, 8 and 4, giving 1, 0 and 0, which is pure red.
// blend_hsladd wraps the summed hue with fmod.
const char* const blend_text = R"CL(// Layer blending on straight-alpha float4 colours (xyz linear RGB, w alpha).
float4 blend_normal(float4 dst, float4 src, float opacity) {
    float a = src.w * opacity;
    float out_a = a + dst.w * (1.0f - a);
    if (out_a < 1e-6f) return (float4)(0.0f, 0.0f, 0.0f, 0.0f);
    float3 rgb = (src.xyz * a + dst.xyz * dst.w * (1.0f - a)) / out_a;
    return (float4)(rgb, out_a);
}

float3 rgb_to_hsl3(float r, float g, float b) {
    float mx = fmax(r, fmax(g, b));
    float mn = fmin(r, fmin(g, b));
    float l = 0.5f * (mx + mn);
    float d = mx - mn;
    float s = 0.0f;
    float h = 0.0f;
    if (d > 1e-6f) {
        s = l < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
        if (mx == r) {
            h = (g - b) / d + (g < b ? 6.0f : 0.0f);
        } else if (mx == g) {
            h = (b - r) / d + 2.0f;
        } else {
            h = (r - g) / d + 4.0f;
        }
        h /= 6.0f;
    }
    return (float3)(h, s, l);
}

float _hsl_chan(float n, float h, float s, float l) {
    float k = fmod(n + 12.0f * h, 12.0f);
    float a = s * fmin(l, 1.0f - l);
    return l - a * fmax(-1.0f, fmin(fmin(k - 3.0f, 9.0f - k), 1.0f));
}

float3 hsl_to_rgb3(float h, float s, float l) {
    return (float3)(_hsl_chan(0.0f, h, s, l), _hsl_chan(8.0f, h, s, l), _hsl_chan(4.0f, h, s, l));
}

// Non-normal blends compute a blended rgb then mix with dst by effective
// opacity a = src.w * opacity; alpha follows the Normal porter-duff rule.
float4 _blend_finalize(float4 dst, float3 blended, float src_alpha, float opacity) {
    float a = src_alpha * opacity;
    float3 rgb = clamp(dst.xyz + (blended - dst.xyz) * a, 0.0f, 1.0f);
    return (float4)(rgb, a + dst.w * (1.0f - a));
}

float4 blend_multiply(float4 dst, float4 src, float opacity) {
    return _blend_finalize(dst, dst.xyz * src.xyz, src.w, opacity);
}

float4 blend_screen(float4 dst, float4 src, float opacity) {
    return _blend_finalize(dst, 1.0f - (1.0f - dst.xyz) * (1.0f - src.xyz), src.w, opacity);
}

float4 blend_overlay(float4 dst, float4 src, float opacity) {
    float3 low = 2.0f * dst.xyz * src.xyz;
    float3 high = 1.0f - 2.0f * (1.0f - dst.xyz) * (1.0f - src.xyz);
    return _blend_finalize(dst, select(high, low, dst.xyz < 0.5f), src.w, opacity);
}

float4 blend_darken(float4 dst, float4 src, float opacity) {
    return _blend_finalize(dst, fmin(dst.xyz, src.xyz), src.w, opacity);
}

float4 blend_lighten(float4 dst, float4 src, float opacity) {
    return _blend_finalize(dst, fmax(dst.xyz, src.xyz), src.w, opacity);
}

float4 blend_subtraction(float4 dst, float4 src, float opacity) {
    return _blend_finalize(dst, dst.xyz - src.xyz, src.w, opacity);
}

float4 blend_addition(float4 dst, float4 src, float opacity) {
    return _blend_finalize(dst, dst.xyz + src.xyz, src.w, opacity);
}

float4 blend_color(float4 dst, float4 src, float opacity) {
    float3 d = rgb_to_hsl3(dst.x, dst.y, dst.z);
    float3 s = rgb_to_hsl3(src.x, src.y, src.z);
    return _blend_finalize(dst, hsl_to_rgb3(s.x, s.y, d.z), src.w, opacity);
}

float4 blend_luminance(float4 dst, float4 src, float opacity) {
    float3 d = rgb_to_hsl3(dst.x, dst.y, dst.z);
    float3 s = rgb_to_hsl3(src.x, src.y, src.z);
    return _blend_finalize(dst, hsl_to_rgb3(d.x, d.y, s.z), src.w, opacity);
}

float4 blend_saturation(float4 dst, float4 src, float opacity) {
    float3 d = rgb_to_hsl3(dst.x, dst.y, dst.z);
    float3 s = rgb_to_hsl3(src.x, src.y, src.z);
    return _blend_finalize(dst, hsl_to_rgb3(d.x, s.y, d.z), src.w, opacity);
}

float4 blend_hsladd(float4 dst, float4 src, float opacity) {
    float3 d = rgb_to_hsl3(dst.x, dst.y, dst.z);
    float3 s = rgb_to_hsl3(src.x, src.y, src.z);
    float h = fmod(d.x + s.x, 1.0f);
    float sat = clamp(d.y + s.y, 0.0f, 1.0f);
    float l = clamp(d.z + s.z, 0.0f, 1.0f);
    return _blend_finalize(dst, hsl_to_rgb3(h, sat, l), src.w, opacity);
}
)CL";

}  // namespace

// The text is copied into a function-local static on the first call only; every later call returns
// that same string.
const std::string& blend_library_source() {
    static const std::string text = blend_text;
    return text;
}
