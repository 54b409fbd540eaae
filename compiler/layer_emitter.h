#pragma once
// Writes the OpenCL text of one layer: its user functions and the function
// eval_layer_<j>, which maps a pixel sample to the complex plane, iterates the
// layer's formula, applies its transforms and colourings and returns a linear
// RGBA colour.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "compiler/statement_translator.h"
#include "scene/scene.h"

// Writes the user functions and eval_layer_<j> of `layer` onto `out`, whose
// doubles must already be set to 17 significant digits. `prefix` ("L<j>_")
// names the layer's user functions and gradient table; the variables of its
// formula, its two colourings and its transforms are renamed "L<j>f_",
// "L<j>in_", "L<j>out_" and "L<j>t<k>_" in their source, those of its user
// functions (parameters included) "L<j>u_", so that they never meet each
// other or the function's own names in its scope. Formula text that the
// translator refuses throws std::runtime_error naming the formula; so does
// text that takes `budget`, shared by all layers of one composition, beyond
// the limits of a scene (statement_translator.h).
void emit_layer(std::ostream& out, const Scene& scene, const Layer& layer, int j, const std::string& prefix,
                const std::shared_ptr<TranslationBudget>& budget);

// The banner, the head of eval_layer_<j>, its constants, the mapping of the
// pixel sample to its point `pixel` of the plane and the built-in variables.
void emit_layer_header(std::ostream& out, const Scene& scene, const Layer& layer, int j);

// The inside and outside branches of the colouring and the end of the function.
void emit_coloring(std::ostream& out, const Layer& layer, const TranslatedColoring& inside, bool has_inside,
                   const TranslatedColoring& outside, bool has_outside, const std::string& gradient_name);

// One line that declares the gradient position `t` from `color_index`.
void emit_transfer(std::ostream& out, const std::string& transfer, double density);

// The lines that add the colour at gradient position `t` to _sr, _sg, _sb.
// With `wrap` the 400 entries form a ring (t in 0..1 after its fractional part
// is taken); without it t is clamped to 0..1 and the ends of the table hold.
void emit_gradient_lookup(std::ostream& out, const std::string& gradient_name, bool wrap);

// One line that applies the packed sRGB colour `colour` (red in the low byte)
// to _sr, _sg, _sb with the operator `op` ("+=" or "=").
void emit_solid_color(std::ostream& out, uint32_t colour, const std::string& op);

// "complex" gives "real2_t", "int" gives "int", any other text "real_t".
std::string cl_type_for(const std::string& type);

// The OpenCL signature of a formula's own function, named prefix + name.
std::string user_function_signature(const UserFunction& function, const std::string& prefix);
