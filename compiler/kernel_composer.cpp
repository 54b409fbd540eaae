#include "compiler/kernel_composer.h"

#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "compiler/blend_library.h"
#include "compiler/blue_noise.h"
#include "compiler/complex_prelude.h"
#include "compiler/gradient_table.h"
#include "compiler/kernel_texts.h"
#include "compiler/layer_emitter.h"
#include "scene/string_utils.h"

namespace {

// Seeds of the two blue-noise maps that shift the sample pattern per pixel.
constexpr uint32_t blue_noise_seed_0 = 0x12345678u;
constexpr uint32_t blue_noise_seed_1 = 0x87654321u;

// round(alpha * 2^32) for the two factors of the Roberts R2 sequence,
// 0.7548776662466927 and 0.5698402909980532.
constexpr uint32_t r2_factor_x = 3242174889u;
constexpr uint32_t r2_factor_y = 2447445414u;

// One row per BlendMode, in the enum's order: the merge-mode names (after
// lower-casing) and the blend function of the program.
struct BlendRow {
    BlendMode mode;
    const char* name;
    const char* alias;
    const char* function;
};

const BlendRow blend_rows[] = {
    {BlendMode::Normal, "normal", nullptr, "blend_normal"},
    {BlendMode::Multiply, "multiply", nullptr, "blend_multiply"},
    {BlendMode::Screen, "screen", nullptr, "blend_screen"},
    {BlendMode::Overlay, "overlay", nullptr, "blend_overlay"},
    {BlendMode::Darken, "darken", nullptr, "blend_darken"},
    {BlendMode::Lighten, "lighten", nullptr, "blend_lighten"},
    {BlendMode::Subtraction, "subtraction", "subtract", "blend_subtraction"},
    {BlendMode::Addition, "addition", "add", "blend_addition"},
    {BlendMode::Color, "color", nullptr, "blend_color"},
    {BlendMode::Luminance, "luminance", nullptr, "blend_luminance"},
    {BlendMode::Saturation, "saturation", nullptr, "blend_saturation"},
    {BlendMode::HslAdd, "hsladd", nullptr, "blend_hsladd"},
    // Pass-through layers have no blend of their own in the program.
    {BlendMode::PassThrough, "passthrough", nullptr, "blend_normal"},
};

void write_blue_noise_table(std::ostream& out, const std::string& name, const std::vector<uint8_t>& map) {
    out << "__constant uchar " << name << "[" << map.size() << "] = {";
    for (size_t i = 0; i < map.size(); ++i) {
        if (i % 32 == 0) out << "\n    ";
        out << static_cast<int>(map[i]);
        if (i + 1 < map.size()) out << ",";
    }
    out << "\n};\n";
}

void write_gradient_table(std::ostream& out, int i, const std::vector<float>& table) {
    out << "__constant float L" << i << "_gradient[" << table.size() << "] = {";
    out << std::fixed << std::setprecision(8);
    for (size_t k = 0; k < table.size(); ++k) {
        if (k % 12 == 0) out << "\n    ";
        out << table[k] << "f";
        if (k + 1 < table.size()) out << ",";
    }
    out << std::defaultfloat << std::setprecision(17);
    out << "\n};\n\n";
}

}  // namespace

void write_precision_header(std::ostream& out, int32_t precision) {
    if (precision == 1) {
        out << "#pragma OPENCL EXTENSION cl_khr_fp64 : enable\n";
        out << "typedef double real_t;\ntypedef double2 real2_t;\n";
    } else {
        out << "typedef float real_t;\ntypedef float2 real2_t;\n";
    }
}

BlendMode parse_merge_mode(const std::string& text) {
    const std::string lower = to_lower(text);
    for (const BlendRow& row : blend_rows) {
        if (lower == row.name || (row.alias != nullptr && lower == row.alias)) return row.mode;
    }
    return BlendMode::Normal;
}

std::string blend_function_name(BlendMode mode) {
    return blend_rows[static_cast<int32_t>(mode)].function;
}

void emit_layer_blend(std::ostream& out, const Scene& scene, int index, bool bottom) {
    const Layer& layer = scene.layers[index];
    const std::string function =
        bottom ? blend_function_name(BlendMode::Normal) : blend_function_name(parse_merge_mode(layer.merge_mode));
    const float opacity = static_cast<float>(layer.opacity) / 100.0f;
    out << "        src = eval_layer_" << index << "(gx, gy, width, height, ox, oy);\n";
    out << "        canvas = " << function << "(canvas, src, " << std::fixed << std::setprecision(8) << opacity
        << std::defaultfloat << std::setprecision(17) << "f);\n";
}

void emit_kernels(std::ostream& out, const Scene& scene, bool blue_noise) {
    const int layer_count = static_cast<int>(scene.layers.size());
    const int64_t samples_per_pass = int64_t{1} << scene.samples_per_pass_log2;

    out << "__kernel void render_scene(\n";
    out << "    __global float4 * accum_buf,\n";
    out << "    const int width, const int height,\n";
    out << "    const int sample_base\n";
    out << ") {\n";
    out << "    int gx = get_global_id(0), gy = get_global_id(1);\n";
    out << "    if (gx >= width || gy >= height) return;\n";
    out << "    int pixel = gy * width + gx;\n";
    out << "    float4 pass_accum = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n";
    out << "    for (int _si = 0; _si < " << samples_per_pass << "; _si++) {\n";
    out << "        int _gsi = sample_base + _si;\n";
    // Sample n of a pixel lies at the 2-D Roberts R2 point n (fractions of
    // 0.5 + n * alpha, alpha 1/phi2 and 1/phi2^2 of the plastic number phi2),
    // shifted per pixel by the two blue-noise maps when there are any, then
    // spread over -1..1 by a tent filter. Sample 0 without blue noise is the
    // pixel's own point.
    // The fractions are taken in 32-bit fixed point (2^31 is 0.5, the factors
    // are round(alpha * 2^32), the product wraps), exact for every n; their top
    // 24 bits convert to float exactly. A float product n * alpha keeps only a
    // few bits of fraction beyond n = 2^16, so later samples would repeat a
    // handful of positions.
    out << "        // Roberts R2 quasi-random";
    if (blue_noise) out << " + blue noise Cranley-Patterson rotation";
    out << "\n";
    out << "        uint _r2x = 0x80000000u + (uint)_gsi * " << r2_factor_x << "u;\n";
    out << "        uint _r2y = 0x80000000u + (uint)_gsi * " << r2_factor_y << "u;\n";
    out << "        float r2x = (float)(_r2x >> 8) * (1.0f / 16777216.0f);\n";
    out << "        float r2y = (float)(_r2y >> 8) * (1.0f / 16777216.0f);\n";
    if (blue_noise) {
        out << "        r2x += blue_noise_0[(gy & 63) * 64 + (gx & 63)] * (1.0f / 255.0f); r2x -= floor(r2x);\n";
        out << "        r2y += blue_noise_1[(gy & 63) * 64 + (gx & 63)] * (1.0f / 255.0f); r2y -= floor(r2y);\n";
    }
    out << "        // Tent filter: [0,1] -> [-1,1] triangular distribution\n";
    out << "        float fox = r2x < 0.5f ? sqrt(2.0f * r2x) - 1.0f : 1.0f - sqrt(2.0f - 2.0f * r2x);\n";
    out << "        float foy = r2y < 0.5f ? sqrt(2.0f * r2y) - 1.0f : 1.0f - sqrt(2.0f - 2.0f * r2y);\n";
    out << "        real_t ox = (real_t)fox, oy = (real_t)foy;\n\n";
    out << "        // composite layers bottom-up in register-local canvas\n";
    out << "        float4 canvas = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n";
    out << "        float4 src;\n";
    // The bottom layer goes onto the empty canvas with blend_normal: any other
    // blend would mix it with nothing.
    emit_layer_blend(out, scene, layer_count - 1, true);
    for (int i = layer_count - 2; i >= 0; --i) emit_layer_blend(out, scene, i, false);
    out << "\n        pass_accum += canvas;\n";
    out << "    }\n";
    out << "    accum_buf[pixel] += pass_accum;\n";
    out << "}\n\n";

    out << imaging_kernel_source();
}

std::string program_build_options(int precision) {
    std::string options = "-cl-std=CL1.2 -cl-mad-enable";
    if (precision == 0) options += " -cl-single-precision-constant";
    return options;
}

std::string compose_kernel_source(const Scene& scene) {
    // The compositing needs a bottom layer.
    if (scene.layers.empty()) throw std::runtime_error("The scene has no layers");

    std::ostringstream out;
    out << std::setprecision(17);

    write_precision_header(out, scene.precision);
    out << complex_prelude_source();
    out << blend_library_source() << "\n";
    out << "// Maximum iterations for formula-internal while/repeat loops\n";
    out << "#define MAX_FORMULA_LOOP_ITERS 10000\n\n";

    const bool blue_noise = scene.sampling_level > 0;
    if (blue_noise) {
        const std::vector<uint8_t> map0 = generate_blue_noise(blue_noise_seed_0);
        const std::vector<uint8_t> map1 = generate_blue_noise(blue_noise_seed_1);
        write_blue_noise_table(out, "blue_noise_0", map0);
        write_blue_noise_table(out, "blue_noise_1", map1);
        out << "\n";
    }

    const int layer_count = static_cast<int>(scene.layers.size());
    for (int i = 0; i < layer_count; ++i) write_gradient_table(out, i, build_gradient_table(scene.layers[i]));
    // The limits of a scene hold for all its layers together.
    const auto budget = std::make_shared<TranslationBudget>();
    for (int j = 0; j < layer_count; ++j) {
        try {
            emit_layer(out, scene, scene.layers[j], j, "L" + std::to_string(j) + "_", budget);
        } catch (const std::runtime_error& e) {
            // Formula text the translator refuses, named with its layer.
            throw std::runtime_error("Layer " + std::to_string(j + 1) + ": " + e.what());
        }
    }
    emit_kernels(out, scene, blue_noise);
    return out.str();
}
