#pragma once
// Composition of the one OpenCL program that renders a scene: precision header,
// shared tables, one function per layer and the render_scene and imaging kernels.

#include <cstdint>
#include <ostream>
#include <string>

#include "scene/scene.h"

// The merge mode of a layer. The values follow the order of blend_rows in
// kernel_composer.cpp.
enum class BlendMode : int32_t {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Darken = 4,
    Lighten = 5,
    Subtraction = 6,
    Addition = 7,
    Color = 8,
    Luminance = 9,
    Saturation = 10,
    HslAdd = 11,
    PassThrough = 12,
};

// The complete OpenCL C source of the program that renders `scene`, a pure
// function of the scene: an unchanged scene gives the identical text. A scene
// without layers throws std::runtime_error, and so does formula text that the
// translator refuses rather than put into the program ("Layer <n>: formula
// "<entry>": ..."): a parameter value that is no number, a function parameter
// or call of no known function, a name OpenCL reserves, a stray operator.
std::string compose_kernel_source(const Scene& scene);

// The first lines of every program: the scalar and complex types real_t and
// real2_t, double and double2 (with the cl_khr_fp64 pragma) when `precision`
// is 1, else float and float2.
void write_precision_header(std::ostream& out, int32_t precision);

// The options that the program of a scene of `precision` (Scene::precision)
// is built with: OpenCL C 1.2 with fused multiply-add allowed, and in single
// precision (0) unsuffixed literals as floats.
std::string program_build_options(int precision);

// The merge mode named by `text` in any letter case; unknown names give Normal.
BlendMode parse_merge_mode(const std::string& text);

// The blend function of the program that composites a layer with `mode`.
std::string blend_function_name(BlendMode mode);

// The two compositing lines of layer `index` in render_scene; the bottom layer
// is always composited with blend_normal.
void emit_layer_blend(std::ostream& out, const Scene& scene, int index, bool bottom);

// The render_scene and imaging kernels.
void emit_kernels(std::ostream& out, const Scene& scene, bool blue_noise);
