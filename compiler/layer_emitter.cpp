#include "compiler/layer_emitter.h"

#include <cmath>
#include <iomanip>
#include <map>
#include <vector>

#include "compiler/expression_translator.h"
#include "compiler/gradient_table.h"
#include "compiler/param_substitution.h"
#include "compiler/statement_translator.h"
#include "compiler/translation_context.h"
#include "compiler/variable_renaming.h"
#include "scene/string_utils.h"

namespace {

// The colour index and the transfer of one colouring, up to a gradient position
// `t` in 0..1. A NaN or infinite colour index counts as 0, so that no lookup
// reads outside the table. A finite index whose transfer overflows is only a
// very large value: it repeats to 0 or clamps to the end like any other.
void emit_gradient_position(std::ostream& out, const std::string& final_code, const std::string& transfer,
                            double density, bool repeat) {
    out << "        color_index = 0.0;\n";
    out << final_code;
    emit_transfer(out, transfer, density);
    if (repeat) {
        out << "        if (!isfinite(t)) t = 0.0f;\n";
        out << "        t = t - floor(t);\n";
    } else {
        out << "        if (!isfinite(color_index) || isnan(t)) t = 0.0f;\n";
        out << "        t = clamp(t, 0.0f, 1.0f);\n";
    }
}

// An entry name as it may stand in a generated comment: a backslash would join
// the next line to the comment (so would the trigraph ??/), a line break would
// end it early, so only printable characters other than these two remain.
std::string comment_text(const std::string& name) {
    std::string text = name;
    for (char& ch : text) {
        if (ch < ' ' || ch > '~' || ch == '\\' || ch == '?') ch = '_';
    }
    return text;
}

using Renames = NameMap<std::string>;

// The sections of the fractal formula that share one context; the bailout is
// the alternative that the layer's test selects.
struct FormulaTexts {
    std::string init;
    std::string loop;
    std::string bailout;
};

struct TranslatedFormula {
    std::string declarations;
    std::string init;
    std::string loop;
    std::string bailout;
    std::vector<std::string> variables;
};

struct TranslatedTransform {
    std::string code;
    std::vector<std::string> variables;
};

FormulaTexts renamed(const FormulaTexts& texts, const Renames& renames) {
    return {rename_variables(texts.init, renames), rename_variables(texts.loop, renames),
            rename_variables(texts.bailout, renames)};
}

ColoringFormula renamed(const ColoringFormula& coloring, const Renames& renames) {
    ColoringFormula result = coloring;
    result.init = rename_variables(coloring.init, renames);
    result.loop = rename_variables(coloring.loop, renames);
    result.final = rename_variables(coloring.final, renames);
    return result;
}

Transform renamed(const Transform& transform, const Renames& renames) {
    Transform result = transform;
    result.code = rename_variables(transform.code, renames);
    return result;
}

UserFunction renamed(const UserFunction& function, const Renames& renames) {
    UserFunction result = function;
    result.body = rename_variables(function.body, renames);
    for (auto& param : result.params) {
        const auto rename = renames.find(param.second);
        if (rename != renames.end()) param.second = rename->second;
    }
    return result;
}

using Budget = std::shared_ptr<TranslationBudget>;

// Translates `texts` once to learn which variables they declare, then again
// with each of them renamed to variable_prefix + name in the source (and with
// the names of `renames`), so that the translation names them apart from
// everything else in the generated function. Only the second translation is
// charged to the budget.
template <typename Texts, typename Translate>
auto translate_with_own_names(const Texts& texts, const std::string& variable_prefix, Renames renames,
                              TranslationBudget& budget, Translate translate) {
    const TranslationBudget before = budget;
    for (const std::string& name : translate(texts).variables) renames[name] = variable_prefix + name;
    budget = before;
    return translate(renamed(texts, renames));
}

std::vector<std::string> hoisted_names(const TranslationContext& context) {
    std::vector<std::string> names;
    for (const HoistedDeclaration& declaration : context.hoisted) names.push_back(declaration.name);
    return names;
}

// A context of the layer's fractal formula or of one of its user functions,
// whose calls count with the size of the function called (none while the
// user functions themselves are translated). Only colourings set the colour
// index: here a variable of that name is the formula's own.
TranslationContext layer_context(const ParamMap& params, const Layer& layer, const std::string& prefix,
                                 const Budget& budget, const NameMap<InlinedSize>& function_sizes = {}) {
    TranslationContext context = init_translation_context(params, layer.funcs);
    context.formula_name = layer.fractal_entry;
    context.budget = budget;
    context.fixed_names.erase("color_index");
    context.loop_guard_enabled = true;
    register_user_functions(context, layer.user_functions, prefix);
    for (const auto& size : function_sizes) context.user_functions[size.first].size = size.second;
    return context;
}

std::string translate_bailout(TranslationContext& context, const std::string& bailout) {
    if (trim(bailout).empty()) return "0";
    return translate_condition(context, bailout).code;
}

// The formula's sections, translated with one context so that what init
// declares is known in the loop and in the bailout condition.
TranslatedFormula translate_formula(const ParamMap& params, const Layer& layer, const std::string& prefix,
                                    const std::string& variable_prefix, const NameMap<InlinedSize>& function_sizes,
                                    const Budget& budget) {
    const FormulaTexts texts{layer.init, layer.loop, select_bailout_alternative(layer.bailout, layer.test_index)};
    return translate_with_own_names(texts, variable_prefix, {}, *budget, [&](const FormulaTexts& t) {
        TranslationContext context = layer_context(params, layer, prefix, budget, function_sizes);
        decide_variable_types(context, {t.init, t.loop});
        TranslatedFormula out;
        out.init = translate_statements(context, t.init);
        out.loop = translate_statements(context, t.loop);
        out.bailout = translate_bailout(context, t.bailout);
        out.declarations = hoisted_declarations(context);
        out.variables = hoisted_names(context);
        return out;
    });
}

// The inside and outside colourings of one layer may both declare a name (the
// "Smooth" colouring's sum and an inside colouring's sum); each gets its own.
TranslatedColoring translate_own_coloring(const ColoringFormula& coloring, const std::string& entry,
                                          const std::string& variable_prefix, const Budget& budget) {
    return translate_with_own_names(coloring, variable_prefix, {}, *budget, [&](const ColoringFormula& c) {
        return translate_coloring(c, entry, budget);
    });
}

// A transform moves the sample's point before the formula starts, so its "c"
// is that point, "#pixel"; the formula's c starts from it afterwards.
TranslatedTransform translate_transform(const Transform& transform, const std::string& variable_prefix,
                                        const Budget& budget) {
    return translate_with_own_names(transform, variable_prefix, {{"c", "#pixel"}}, *budget, [&](const Transform& t) {
        TranslationContext context =
            init_translation_context(build_param_substitutions(t.params, {}), t.funcs);
        context.formula_name = t.entry;
        context.budget = budget;
        context.pixel_writable = true;
        context.loop_guard_enabled = true;
        decide_variable_types(context, {t.code});
        const std::string code = translate_statements(context, t.code);
        return TranslatedTransform{hoisted_declarations(context) + code, hoisted_names(context)};
    });
}

// Each transform whose code is not empty, in list order, in braces of its own.
std::string translate_transforms(const Layer& layer, const std::string& variable_prefix, const Budget& budget) {
    std::string text;
    for (size_t k = 0; k < layer.transforms.size(); ++k) {
        const Transform& transform = layer.transforms[k];
        if (transform.code.empty()) continue;
        text += "    // transform: " + comment_text(transform.entry) + "\n    {\n";
        text += translate_transform(transform, variable_prefix + std::to_string(k) + "_", budget).code;
        text += "    }\n";
    }
    return text;
}

struct TranslatedFunction {
    std::string signature;
    std::string body;
    std::vector<std::string> variables;
    FunctionBodySize size;
};

// A formula-defined function with its parameters and variables renamed
// variable_prefix + name, like the formula's own.
TranslatedFunction translate_user_function(const ParamMap& params, const Layer& layer, const std::string& prefix,
                                           const UserFunction& function, const std::string& variable_prefix,
                                           const Budget& budget) {
    Renames renames;
    for (const auto& param : function.params) renames[param.second] = variable_prefix + param.second;
    return translate_with_own_names(function, variable_prefix, renames, *budget, [&](const UserFunction& f) {
        TranslationContext context = layer_context(params, layer, prefix, budget);
        declare_function_parameters(context, f);
        decide_variable_types(context, {f.body});
        const std::string body = translate_statements(context, f.body);
        return TranslatedFunction{user_function_signature(f, prefix), hoisted_declarations(context) + body,
                                  hoisted_names(context), body_size(context)};
    });
}

// Writes the layer's user functions and returns the size of a call of each.
NameMap<InlinedSize> emit_user_functions(std::ostream& out, const ParamMap& params, const Layer& layer,
                                         const std::string& prefix, const std::string& variable_prefix,
                                         const Budget& budget) {
    std::vector<TranslatedFunction> functions;
    NameMap<FunctionBodySize> bodies;
    for (const UserFunction& function : layer.user_functions) {
        functions.push_back(translate_user_function(params, layer, prefix, function, variable_prefix, budget));
        bodies[function.name] = functions.back().size;
    }
    const NameMap<InlinedSize> sizes = inline_user_functions(layer_context(params, layer, prefix, budget), bodies);
    for (const TranslatedFunction& function : functions) out << function.signature << ";\n";
    if (!functions.empty()) out << "\n";
    for (const TranslatedFunction& function : functions) {
        out << function.signature << " {\n" << function.body << "}\n\n";
    }
    return sizes;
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
    out << "    real2_t pixel = (real2_t)(re, im);\n";
    // Every built-in variable exists before the first section runs, so that
    // any section may read it; until the loop sets them they are zero.
    out << "    real2_t z = (real2_t)(0.0, 0.0);\n";
    out << "    real2_t z_old = (real2_t)(0.0, 0.0);\n";
    out << "    int iter = 0;\n";
    out << "    real_t color_index = 0.0;\n";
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

void emit_layer(std::ostream& out, const Scene& scene, const Layer& layer, int j, const std::string& prefix,
                const std::shared_ptr<TranslationBudget>& budget) {
    const ParamMap params = build_param_substitutions(layer.params, layer.enums);

    // Variables of the formula, the colourings and the transforms are renamed
    // "L<j>f_x", "L<j>in_x", "L<j>out_x" and "L<j>t<k>_x", those of the user
    // functions (and their parameters) "L<j>u_x": apart from each other, from
    // the function's own names and from the user functions and gradient table
    // ("L<j>_name").
    const std::string layer_name = "L" + std::to_string(j);
    const NameMap<InlinedSize> function_sizes =
        emit_user_functions(out, params, layer, prefix, layer_name + "u_", budget);
    const TranslatedFormula formula =
        translate_formula(params, layer, prefix, layer_name + "f_", function_sizes, budget);
    const std::string transform_code = translate_transforms(layer, layer_name + "t", budget);

    const bool has_inside = coloring_present(layer.inside);
    const bool has_outside = coloring_present(layer.outside);
    TranslatedColoring inside;
    TranslatedColoring outside;
    if (has_inside) inside = translate_own_coloring(layer.inside, layer.inside_entry, layer_name + "in_", budget);
    if (has_outside) {
        outside = translate_own_coloring(layer.outside, layer.outside_entry, layer_name + "out_", budget);
    }

    emit_layer_header(out, scene, layer, j);
    if (!transform_code.empty()) out << transform_code << "\n";

    // c starts at the (transformed) point but is the formula's to change;
    // #pixel keeps the point.
    out << "    // init\n";
    out << "    real2_t c = pixel;\n";
    out << formula.declarations;
    out << formula.init;
    out << "    z_old = z;\n";
    if (has_inside) out << "\n    // inside coloring init\n" << inside.init;
    if (has_outside) out << "\n    // outside coloring init\n" << outside.init;

    // As the formula language runs a sample: the formula's loop at least once,
    // then the bailout, with z_old holding z from before this pass; the
    // colourings accumulate only a pass after which the bailout still holds.
    const bool accumulates = has_inside || has_outside;
    out << "\n    // iterate\n";
    out << "    bool _bailout = true;\n";
    out << "    do {\n";
    out << "    real2_t z_save = z;\n";
    out << formula.loop;
    out << "    z_old = z_save;\n";
    out << "    _bailout = (" << formula.bailout << ");\n";
    if (accumulates) out << "    if (_bailout) {\n";
    if (has_inside) out << "\n        // inside coloring accumulate\n" << inside.loop;
    if (has_outside) out << "\n        // outside coloring accumulate\n" << outside.loop;
    if (accumulates) out << "    }\n";
    out << "    iter++;\n";
    out << "    } while (_bailout && iter < maxiter);\n\n";

    emit_coloring(out, layer, inside, has_inside, outside, has_outside, prefix + "gradient");
}
