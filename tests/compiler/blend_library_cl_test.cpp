// The blend functions on known colours, built in both program precisions.
#include <gtest/gtest.h>

#include <array>
#include <iterator>

#include "compiler/blend_library.h"
#include "compiler/complex_prelude.h"
#include "tests/support/opencl_harness.h"

// The tests run kernels on the test device.
using BlendLibrary = ProbeDeviceTest;

namespace {

struct BlendRow {
    const char* expression;  // a float4 expression of the blend library
    std::array<double, 4> expected;
};

// Colours chosen so the results are known by hand (HSL values in comments).
const BlendRow rows[] = {
    // Source-over with straight alpha.
    {"blend_normal((float4)(0,0,0,1), (float4)(1,1,1,1), 0.5f)", {0.5, 0.5, 0.5, 1}},
    {"blend_normal((float4)(0,0,0,0), (float4)(1,1,1,0), 1.0f)", {0, 0, 0, 0}},
    {"blend_normal((float4)(0.3f,0.6f,0.9f,0.5f), (float4)(0.2f,0.4f,0.8f,1), 1.0f)", {0.2, 0.4, 0.8, 1}},
    {"blend_normal((float4)(0,0,0,0), (float4)(0.2f,0.4f,0.8f,0.5f), 1.0f)", {0.2, 0.4, 0.8, 0.5}},
    {"blend_normal((float4)(1,0,0,1), (float4)(0,0,1,0.5f), 0.5f)", {0.75, 0, 0.25, 1}},
    // The per-channel blends at full opacity.
    {"blend_multiply((float4)(0.5f,1,0.5f,1), (float4)(0.5f,0.25f,1,1), 1.0f)", {0.25, 0.25, 0.5, 1}},
    {"blend_screen((float4)(0.5f,0.2f,0,1), (float4)(0.5f,0.5f,1,1), 1.0f)", {0.75, 0.6, 1, 1}},
    {"blend_overlay((float4)(0.25f,0.75f,0.5f,1), (float4)(0.5f,0.5f,0.2f,1), 1.0f)", {0.25, 0.75, 0.2, 1}},
    {"blend_darken((float4)(0.2f,0.8f,0.5f,1), (float4)(0.6f,0.4f,0.5f,1), 1.0f)", {0.2, 0.4, 0.5, 1}},
    {"blend_lighten((float4)(0.2f,0.8f,0.5f,1), (float4)(0.6f,0.4f,0.5f,1), 1.0f)", {0.6, 0.8, 0.5, 1}},
    {"blend_subtraction((float4)(0.5f,0.2f,1,1), (float4)(0.25f,0.5f,0,1), 1.0f)", {0.25, 0, 1, 1}},
    {"blend_addition((float4)(0.5f,0.75f,0,1), (float4)(0.25f,0.5f,0,1), 1.0f)", {0.75, 1, 0, 1}},
    // Mixed by src.w * opacity; alpha as source-over.
    {"blend_multiply((float4)(1,1,1,1), (float4)(0,0,0,1), 0.5f)", {0.5, 0.5, 0.5, 1}},
    {"blend_multiply((float4)(0,0,0,0), (float4)(1,1,1,0.8f), 0.5f)", {0, 0, 0, 0.4}},
    {"blend_screen((float4)(0.5f,0.5f,0.5f,0.5f), (float4)(1,1,1,0.5f), 1.0f)", {0.75, 0.75, 0.75, 0.75}},
    // HSL modes: red is (0, 1, 0.5), grey 0.2 is (0, 0, 0.2).
    {"blend_color((float4)(0.2f,0.2f,0.2f,1), (float4)(1,0,0,1), 1.0f)", {0.4, 0, 0, 1}},
    {"blend_luminance((float4)(1,0,0,1), (float4)(0.2f,0.2f,0.2f,1), 1.0f)", {0.4, 0, 0, 1}},
    {"blend_saturation((float4)(0.75f,0.25f,0.25f,1), (float4)(0.2f,0.2f,0.2f,1), 1.0f)", {0.5, 0.5, 0.5, 1}},
    // Violet (0.75, 1, 0.5) plus teal (0.5, 1, 0.25): hue wraps to 0.25, lightness 0.75.
    {"blend_hsladd((float4)(0.5f,0,1,1), (float4)(0,0.5f,0.5f,1), 1.0f)", {0.75, 1, 0.5, 1}},
    // The conversions themselves.
    {"(float4)(rgb_to_hsl3(0.5f,0,1), 0)", {0.75, 1, 0.5, 0}},
    {"(float4)(rgb_to_hsl3(0,0.5f,0.5f), 0)", {0.5, 1, 0.25, 0}},
    {"(float4)(rgb_to_hsl3(1,0,0.5f), 0)", {11.0 / 12.0, 1, 0.5, 0}},
    {"(float4)(rgb_to_hsl3(0.4f,0.4f,0.4f), 0)", {0, 0, 0.4, 0}},
    {"(float4)(rgb_to_hsl3(0.9f,0.7f,0.7f), 0)", {0, 0.5, 0.8, 0}},
    {"(float4)(hsl_to_rgb3(0.25f,1,0.75f), 0)", {0.75, 1, 0.5, 0}},
    {"(float4)(hsl_to_rgb3(0.5f,0,0.3f), 0)", {0.3, 0.3, 0.3, 0}},
};

}  // namespace

TEST_F(BlendLibrary, KnownColoursInBothPrecisions) {
    for (int precision : {0, 1}) {
        SCOPED_TRACE(precision == 1 ? "double" : "single");
        // Built after the prelude, as in a real program.
        std::string source = probe_precision_header(precision) + complex_prelude_source() + blend_library_source() +
                             "__kernel void probe(__global real_t * out) {\n    float4 r;\n";
        for (const BlendRow& row : rows) {
            source += std::string("    r = ") + row.expression +
                      "; *out++ = r.x; *out++ = r.y; *out++ = r.z; *out++ = r.w;\n";
        }
        source += "}\n";
        const std::vector<double> v = run_probe(source, "probe", precision, 4 * std::size(rows));
        for (size_t i = 0; i < std::size(rows); ++i) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(v[4 * i + c], rows[i].expected[c], 1e-6) << rows[i].expression << " channel " << c;
            }
        }
    }
}
