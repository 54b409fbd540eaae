#pragma once
// Probe kernels for translated formula code: the precision header, the loop
// limit and the complex prelude, then one kernel whose scope holds the
// variables that a generated layer function gives translated code (pixel, c,
// z, z_old, iter, maxiter, color_index, ...), the statements under test and one
// store per requested output value.

#include <string>
#include <vector>

#include "compiler/complex_prelude.h"
#include "compiler/expression_translator.h"
#include "compiler/param_substitution.h"
#include "compiler/statement_translator.h"
#include "scene/string_utils.h"
#include "tests/support/opencl_harness.h"

// The pixel and the starting z of every probe.
const double probe_c_re = -0.4, probe_c_im = 0.7;
const double probe_z_re = 0.6, probe_z_im = -0.3;
const int probe_iter = 7;

// `functions` goes before the kernel (formula-defined functions), `body` into
// it; each of `outputs` is an OpenCL expression stored as one real_t, in order.
inline std::string probe_kernel_source(int precision, const std::string& functions, const std::string& body,
                                       const std::vector<std::string>& outputs) {
    std::string source = probe_precision_header(precision) + "#define MAX_FORMULA_LOOP_ITERS 10000\n" +
                         complex_prelude_source() + functions +
                         "__kernel void probe(__global real_t * out) {\n"
                         "    const int gx = 3, gy = 4, width = 16, height = 12;\n"
                         "    const int maxiter = 100;\n"
                         "    const real_t _angle_deg = (real_t)0;\n"
                         "    int _solid = 0;\n"
                         "    real2_t c = (real2_t)(" +
                         std::to_string(probe_c_re) + ", " + std::to_string(probe_c_im) +
                         ");\n"
                         "    real2_t pixel = c;\n"
                         "    real2_t z = (real2_t)(" +
                         std::to_string(probe_z_re) + ", " + std::to_string(probe_z_im) +
                         ");\n"
                         "    real2_t z_old = z;\n"
                         "    int iter = " +
                         std::to_string(probe_iter) +
                         ";\n"
                         "    real_t color_index = 0;\n" +
                         body;
    for (size_t i = 0; i < outputs.size(); ++i) {
        source += "    out[" + std::to_string(i) + "] = (real_t)(" + outputs[i] + ");\n";
    }
    return source + "}\n";
}

// Runs a probe kernel and returns its outputs.
inline std::vector<double> run_translated_probe(int precision, const std::string& functions, const std::string& body,
                                                const std::vector<std::string>& outputs) {
    return run_probe(probe_kernel_source(precision, functions, body, outputs), "probe", precision, outputs.size());
}

// The sections of one fractal formula and up to two colourings placed as a
// layer function places them: the formula's declarations and init, the
// colourings' init, then the iteration loop with the loop code of formula and
// colourings, then the final code. z starts at zero and iter at 0. As in UF,
// the bailout is tested after each pass: a formula whose init leaves the
// bailout false (z_old = z with a test on |z - z_old|) still iterates.
inline std::string layer_probe_body(const Layer& layer, const std::string& prefix = "L0_") {
    TranslationContext context =
        init_translation_context(build_param_substitutions(layer.params, layer.enums), layer.funcs);
    register_user_functions(context, layer.user_functions, prefix);
    decide_variable_types(context, {layer.init, layer.loop});
    const std::string init = translate_statements(context, layer.init);
    const std::string loop = translate_statements(context, layer.loop);
    const std::string bailout_text = select_bailout_alternative(layer.bailout, layer.test_index);
    const std::string bailout =
        trim(bailout_text).empty() ? std::string("0") : translate_condition(context, bailout_text).code;

    std::string body = "    z = (real2_t)(0.0, 0.0);\n    z_old = z;\n    iter = 0;\n" +
                       hoisted_declarations(context) + init + "    z_old = z;\n";
    std::vector<TranslatedColoring> colorings;
    for (const ColoringFormula* coloring : {&layer.inside, &layer.outside}) {
        if (coloring_present(*coloring)) colorings.push_back(translate_coloring(*coloring, "Colouring"));
    }
    for (const TranslatedColoring& coloring : colorings) body += coloring.init;
    body += "    while (iter < maxiter) {\n    real2_t z_save = z;\n" + loop + "    z_old = z_save;\n";
    for (const TranslatedColoring& coloring : colorings) body += coloring.loop;
    body += "    iter++;\n    if (!(" + bailout + ")) break;\n    }\n";
    for (const TranslatedColoring& coloring : colorings) body += "    {\n" + coloring.final + "    }\n";
    return body;
}

// Definitions of a layer's formula-defined functions, as the layer emits them.
inline std::string layer_probe_functions(const Layer& layer, const std::string& prefix = "L0_") {
    const ParamMap params = build_param_substitutions(layer.params, layer.enums);
    std::string out;
    for (const UserFunction& function : layer.user_functions) {
        TranslationContext context = init_translation_context(params, layer.funcs);
        register_user_functions(context, layer.user_functions, prefix);
        declare_function_parameters(context, function);
        decide_variable_types(context, {function.body});
        const std::string body = translate_statements(context, function.body);
        std::string signature = (function.return_type == "complex" ? "real2_t " : "real_t ") + prefix +
                                function.name + "(";
        for (size_t i = 0; i < function.params.size(); ++i) {
            if (i > 0) signature += ", ";
            signature += (function.params[i].first == "complex" ? "real2_t " : "real_t ") + function.params[i].second;
        }
        out += signature + ") {\n" + hoisted_declarations(context) + body + "}\n\n";
    }
    return out;
}
