#include "compiler/kernel_texts.h"

const std::string& imaging_kernel_source() {
    // The accumulated alpha is not used: every output pixel is opaque.
    // convert_uchar4_sat_rte rounds, so that linear white comes out as 255;
    // truncation would turn 1.055 * pow(1, 1/2.4) - 0.055 (just below 1) into 254.
    static const std::string text =
        "__kernel void imaging(\n"
        "    __global const float4 * accum_buf, __global uchar4 * output,\n"
        "    const int width, const int height, const float inv_samples,\n"
        "    const float exposure, const float contrast\n"
        ") {\n"
        "    int gx = get_global_id(0), gy = get_global_id(1);\n"
        "    if (gx >= width || gy >= height) return;\n"
        "    int pixel = gy * width + gx;\n"
        "    float3 c = accum_buf[pixel].xyz * (inv_samples * exposure);\n"
        "    c = (c - (float3)(0.18f)) * contrast + (float3)(0.18f);\n"
        "    float3 srgb = select(c * 12.92f,\n"
        "                         1.055f * pow(c, (float3)(1.0f / 2.4f)) - 0.055f,\n"
        "                         c > 0.0031308f);\n"
        "    output[pixel] = convert_uchar4_sat_rte((float4)(srgb, 1.0f) * 255.0f);\n"
        "}\n";
    return text;
}
