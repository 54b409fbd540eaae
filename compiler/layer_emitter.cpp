#include "compiler/layer_emitter.h"

#include <cctype>
#include <cmath>
#include <iomanip>
#include <set>
#include <vector>

#include "compiler/expression_translator.h"
#include "compiler/gradient_table.h"
#include "compiler/param_substitution.h"
#include "compiler/statement_translator.h"
#include "compiler/translation_context.h"
#include "scene/string_utils.h"

namespace {

// The colour index and the transfer of one colouring, up to a gradient position
// `t` in 0..1. A colour index that is NaN or infinite, or that overflows the
// transfer, counts as 0, so that no lookup reads outside the table.
void emit_gradient_position(std::ostream& out, const std::string& final_code, const std::string& transfer,
                            double density, bool repeat) {
    out << "        real_t color_index = 0.0;\n";
    out << final_code;
    emit_transfer(out, transfer, density);
    out << "        if (!isfinite(t)) t = 0.0f;\n";
    if (repeat) {
        out << "        t = t - floor(t);\n";
    } else {
        out << "        t = clamp(t, 0.0f, 1.0f);\n";
    }
}

bool is_identifier_start(char ch) {
    return std::isalpha(static_cast<unsigned char>(ch)) != 0 || ch == '_';
}

bool is_identifier_char(char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_';
}

// `code` with every identifier of `names` renamed to prefix + name. Member
// selections (".x") and the letters inside numbers (1e5, 0.5f) are left alone.
std::string prefix_names(const std::string& code, const std::set<std::string>& names, const std::string& prefix) {
    std::string result;
    size_t i = 0;
    while (i < code.size()) {
        const char ch = code[i];
        if (std::isdigit(static_cast<unsigned char>(ch)) != 0) {
            size_t end = i + 1;
            while (end < code.size() && (is_identifier_char(code[end]) || code[end] == '.' ||
                                         ((code[end] == '+' || code[end] == '-') &&
                                          (code[end - 1] == 'e' || code[end - 1] == 'E')))) {
                ++end;
            }
            result.append(code, i, end - i);
            i = end;
        } else if (is_identifier_start(ch)) {
            size_t end = i + 1;
            while (end < code.size() && is_identifier_char(code[end])) ++end;
            const std::string word = code.substr(i, end - i);
            const bool member = i > 0 && code[i - 1] == '.';
            if (!member && names.count(word) != 0) result += prefix;
            result += word;
            i = end;
        } else {
            result += ch;
            ++i;
        }
    }
    return result;
}

// A colouring translated with its own context, its variables renamed with
// `prefix`: the inside and outside colourings of one layer may both declare a
// name (the "Smooth" colouring's sum and an inside colouring's sum), and both
// land in the scope of one generated function.
TranslatedColoring translate_prefixed_coloring(const ColoringFormula& coloring, const std::string& entry,
                                              const std::string& prefix) {
    TranslatedColoring translated = translate_coloring(coloring, entry);
    const std::set<std::string> names(translated.variables.begin(), translated.variables.end());
    translated.init = prefix_names(translated.init, names, prefix);
    translated.loop = prefix_names(translated.loop, names, prefix);
    translated.final = prefix_names(translated.final, names, prefix);
    return translated;
}

// The names of the variables a context declared for its sections.
std::set<std::string> hoisted_names(const TranslationContext& context) {
    std::set<std::string> names;
    for (const HoistedDeclaration& declaration : context.hoisted) names.insert(declaration.name);
    return names;
}

// A context of the layer's fractal formula or of one of its user functions.
TranslationContext layer_context(const ParamMap& params, const Layer& layer, const std::string& prefix) {
    TranslationContext context = init_translation_context(params, layer.funcs);
    context.formula_name = layer.fractal_entry;
    context.loop_guard_enabled = true;
    register_user_functions(context, layer.user_functions, prefix);
    // Names assigned anywhere in the entry are no implicit zero variables.
    collect_assigned_names(layer.init, context.entry_names);
    collect_assigned_names(layer.loop, context.entry_names);
    for (const UserFunction& function : layer.user_functions) {
        collect_assigned_names(function.body, context.entry_names);
    }
    return context;
}

std::string translate_bailout(TranslationContext& context, const Layer& layer) {
    const std::string bailout = select_bailout_alternative(layer.bailout, layer.test_index);
    if (trim(bailout).empty()) return "0";
    return translate_condition(context, bailout).code;
}

// The fractal formula's sections, translated with one context so that what
// init declares is known in the loop and in the bailout condition.
struct TranslatedFormula {
    std::string declarations;
    std::string init;
    std::string loop;
    std::string bailout;
};

// The formula's variables are renamed with prefix + "f_": they are declared in
// the scope of eval_layer_<j>, next to its own names (re, im, dx, iter, ...),
// which a formula may well use for variables of its own.
TranslatedFormula translate_formula(const ParamMap& params, const Layer& layer, const std::string& prefix) {
    TranslationContext context = layer_context(params, layer, prefix);
    decide_variable_types(context, {layer.init, layer.loop});
    const std::string init = translate_statements(context, layer.init);
    const std::string loop = translate_statements(context, layer.loop);
    const std::string bailout = translate_bailout(context, layer);

    const std::set<std::string> names = hoisted_names(context);
    const std::string variable_prefix = prefix + "f_";
    return {prefix_names(hoisted_declarations(context), names, variable_prefix),
            prefix_names(init, names, variable_prefix), prefix_names(loop, names, variable_prefix),
            prefix_names(bailout, names, variable_prefix)};
}

// Each transform whose code is not empty, in list order, in braces of its own,
// its variables renamed with prefix + "t_".
std::string translate_transforms(const Layer& layer, const std::string& prefix) {
    std::string text;
    for (const Transform& transform : layer.transforms) {
        if (transform.code.empty()) continue;
        TranslationContext context =
            init_translation_context(build_param_substitutions(transform.params, {}), transform.funcs);
        context.formula_name = transform.entry;
        context.loop_guard_enabled = true;
        context.declared.insert("c");
        context.var_types["c"] = ExprType::Complex;
        decide_variable_types(context, {transform.code});
        const std::string code = translate_statements(context, transform.code);
        text += "    // transform: " + transform.entry + "\n    {\n";
        text += prefix_names(hoisted_declarations(context) + code, hoisted_names(context), prefix + "t_");
        text += "    }\n";
    }
    return text;
}

// The function with its parameters renamed as its body's variables are.
UserFunction with_renamed_parameters(UserFunction function, const std::string& variable_prefix) {
    for (auto& param : function.params) param.second = variable_prefix + param.second;
    return function;
}

// Each function's parameters and variables are renamed with prefix + "f_",
// like the formula's own.
void emit_user_functions(std::ostream& out, const ParamMap& params, const Layer& layer, const std::string& prefix) {
    const std::string variable_prefix = prefix + "f_";
    for (const UserFunction& function : layer.user_functions) {
        out << user_function_signature(with_renamed_parameters(function, variable_prefix), prefix) << ";\n";
    }
    if (!layer.user_functions.empty()) out << "\n";
    for (const UserFunction& function : layer.user_functions) {
        TranslationContext context = layer_context(params, layer, prefix);
        declare_function_parameters(context, function);
        decide_variable_types(context, {function.body});
        const std::string body = translate_statements(context, function.body);
        out << user_function_signature(with_renamed_parameters(function, variable_prefix), prefix) << " {\n"
            << prefix_names(hoisted_declarations(context) + body, context.declared, variable_prefix) << "}\n\n";
    }
}

}  // namespace

std::string cl_type_for(const std::string& type) {
    if (type == "complex") return "real2_t";
    if (type == "int") return "int";
    return "real_t";
}

std::string user_function_signature(const UserFunction& function, const std::string& prefix) {
    std::string text = cl_type_for(function.return_type) + " " + prefix + function.name + "(";
    for (size_t i = 0; i < function.params.size(); ++i) {
        if (i > 0) text += ", ";
        text += cl_type_for(function.params[i].first) + " " + function.params[i].second;
    }
    return text + ")";
}

void emit_layer_header(std::ostream& out, const Scene& scene, const Layer& layer, int j) {
    // At magnification 1 the view spans 4 units across the width, or 3 units
    // across the height for images wider than 4:3.
    const double aspect = static_cast<double>(scene.width) / static_cast<double>(scene.height);
    const double pixel_size = aspect > 4.0 / 3.0 ? 3.0 / (layer.magn * scene.height)
                                                 : 4.0 / (layer.magn * scene.width);
    const double r = layer.angle * 3.141592653589793 / 180.0;
    const double co = std::cos(r);
    const double si = std::sin(r);

    out << "// ----- Layer " << (j + 1) << " -----\n";
    out << "float4 eval_layer_" << j << "(int gx, int gy, int width, int height, real_t ox, real_t oy) {\n";
    out << "    const real_t center_re = (real_t)" << layer.center_re << ";\n";
    out << "    const real_t center_im = (real_t)" << layer.center_im << ";\n";
    out << "    const real_t pixel_size = (real_t)" << pixel_size << ";\n";
    out << "    const real_t stretch = (real_t)" << layer.stretch << ";\n";
    out << "    const int maxiter = " << layer.maxiter << ";\n";
    out << "    const real_t _angle_deg = (real_t)" << layer.angle << ";\n";
    // The sample sits at gx + ox, centred on the integer pixel coordinate; row 0
    // is the top of the image, so the imaginary part falls as gy grows.
    out << "    real_t dx = ((real_t)gx + ox - (real_t)width * (real_t)0.5) * pixel_size / stretch;\n";
    out << "    real_t dy = ((real_t)gy + oy - (real_t)height * (real_t)0.5) * pixel_size;\n";
    if (layer.angle == 0.0) {
        out << "    real_t re = center_re + dx;\n";
        out << "    real_t im = center_im - dy;\n";
    } else {
        out << "    real_t re = center_re + (real_t)" << co << " * dx + (real_t)" << si << " * dy;\n";
        out << "    real_t im = center_im - ((real_t)" << -si << " * dx + (real_t)" << co << " * dy);\n";
    }
    out << "    real2_t c = (real2_t)(re, im);\n";
    out << "    int _solid = 0;\n";
    out << "    float _sr = 0.0f, _sg = 0.0f, _sb = 0.0f;\n";
    out << "    float _sa = 1.0f;\n\n";
}

void emit_transfer(std::ostream& out, const std::string& transfer, double density) {
    if (transfer == "sqrt") {
        out << "        float t = 2.0f * sqrt((float)(fabs(color_index) * (real_t)" << density << "));\n";
    } else if (transfer == "sqr") {
        out << "        float _tv = (float)(color_index * (real_t)" << density << ");\n";
        out << "        float t = 2.0f * _tv * _tv;\n";
    } else if (transfer == "log") {
        out << "        float t = 2.0f * log(1.0f + (float)(fabs(color_index) * (real_t)" << density << "));\n";
    } else {
        out << "        float t = (float)(color_index * (real_t)" << density << ");\n";
    }
}

void emit_gradient_lookup(std::ostream& out, const std::string& gradient_name, bool wrap) {
    const int last = gradient_entries - 1;
    out << "        float fidx = t * " << gradient_entries << ";\n";
    if (wrap) {
        // Between the last entry and entry 0 the ring interpolates across its end.
        out << "        int idx0 = ((int)fidx) % " << gradient_entries << ";\n";
        out << "        int idx1 = (idx0 + 1) % " << gradient_entries << ";\n";
    } else {
        // t = 1 is the end of the gradient, not the start of the ring.
        out << "        int idx0 = min((int)fidx, " << last << ");\n";
        out << "        int idx1 = min(idx0 + 1, " << last << ");\n";
    }
    out << "        float frac = fidx - floor(fidx);\n";
    const char* channels[] = {"_sr", "_sg", "_sb"};
    for (int k = 0; k < 3; ++k) {
        out << "        " << channels[k] << " += " << gradient_name << "[idx0*3+" << k << "]*(1.0f-frac) + "
            << gradient_name << "[idx1*3+" << k << "]*frac;\n";
    }
}

void emit_solid_color(std::ostream& out, uint32_t colour, const std::string& op) {
    out << std::fixed << std::setprecision(8);
    out << "_sr " << op << " " << srgb_to_linear(colour) << "f; "
        << "_sg " << op << " " << srgb_to_linear(colour >> 8) << "f; "
        << "_sb " << op << " " << srgb_to_linear(colour >> 16) << "f;";
    out << std::defaultfloat << std::setprecision(17);
}

void emit_coloring(std::ostream& out, const Layer& layer, const TranslatedColoring& inside, bool has_inside,
                   const TranslatedColoring& outside, bool has_outside, const std::string& gradient_name) {
    out << "    // coloring\n";
    out << "    if (iter >= maxiter) {\n";
    if (has_inside) {
        emit_gradient_position(out, inside.final, layer.inside_transfer, layer.inside.density, true);
        emit_gradient_lookup(out, gradient_name, true);
    } else if (layer.solid_color != 0) {
        out << "        ";
        emit_solid_color(out, layer.solid_color, "+=");
        out << "\n";
    } else if (layer.transparent) {
        out << "        _sa = 0.0f;\n";
    }
    // Without a colouring, solid colour or transparency the inside stays black.
    out << "    } else {\n";
    if (has_outside) {
        emit_gradient_position(out, outside.final, layer.outside_transfer, layer.outside.density,
                               layer.outside_repeat);
        emit_gradient_lookup(out, gradient_name, layer.outside_repeat);
    } else {
        // The gradient repeats every 100 iterations.
        out << "        float t = iter / 100.0f;\n";
        out << "        t = t - floor(t);\n";
        emit_gradient_lookup(out, gradient_name, true);
    }
    out << "    }\n";
    out << "    if (_solid) { ";
    emit_solid_color(out, layer.solid_color, "=");
    out << " _sa = 1.0f; }\n";
    out << "    return (float4)(_sr, _sg, _sb, _sa);\n";
    out << "}\n\n";
}

void emit_layer(std::ostream& out, const Scene& scene, const Layer& layer, int j, const std::string& prefix) {
    const ParamMap params = build_param_substitutions(layer.params, layer.enums);
    emit_user_functions(out, params, layer, prefix);

    const TranslatedFormula formula = translate_formula(params, layer, prefix);

    const std::string transform_code = translate_transforms(layer, prefix);

    const bool has_inside = coloring_present(layer.inside);
    const bool has_outside = coloring_present(layer.outside);
    TranslatedColoring inside;
    TranslatedColoring outside;
    if (has_inside) inside = translate_prefixed_coloring(layer.inside, layer.inside_entry, prefix + "in_");
    if (has_outside) outside = translate_prefixed_coloring(layer.outside, layer.outside_entry, prefix + "out_");

    emit_layer_header(out, scene, layer, j);
    if (!transform_code.empty()) out << transform_code << "\n";

    out << "    // init\n";
    out << "    real2_t z = (real2_t)(0.0, 0.0);\n";
    out << "    real2_t z_old = (real2_t)(0.0, 0.0);\n";
    out << formula.declarations;
    out << formula.init;
    out << "    z_old = z;\n";
    if (has_inside) out << "\n    // inside coloring init\n" << inside.init;
    if (has_outside) out << "\n    // outside coloring init\n" << outside.init;

    // The bailout is tested before every pass, the first time with z as init
    // left it.
    out << "\n    // iterate\n";
    out << "    int iter = 0;\n";
    out << "    while (iter < maxiter && (" << formula.bailout << ")) {\n";
    out << "    real2_t z_save = z;\n";
    out << formula.loop;
    out << "    z_old = z_save;\n";
    if (has_inside) out << "\n        // inside coloring accumulate\n" << inside.loop;
    if (has_outside) out << "\n        // outside coloring accumulate\n" << outside.loop;
    out << "    iter++;\n    }\n\n";

    emit_coloring(out, layer, inside, has_inside, outside, has_outside, prefix + "gradient");
}
