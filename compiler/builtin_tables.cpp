#include "compiler/builtin_tables.h"

#include <cstddef>

#include "scene/string_utils.h"

namespace {

// "sqr" and "cabs" are reached only through function parameters: a direct call
// of either is handled by the expression translator's special names.
const BuiltinFunction builtin_functions[] = {
    {"sin", "sin", "csin"},
    {"cos", "cos", "ccos"},
    {"tan", "tan", "ctan"},
    {"sinh", "sinh", "csinh"},
    {"cosh", "cosh", "ccosh"},
    {"tanh", "tanh", "ctanh"},
    {"asin", "asin", "casin"},
    {"acos", "acos", "cacos"},
    {"atan", "atan", "catan"},
    {"asinh", "asinh", "casinh"},
    {"acosh", "acosh", "cacosh"},
    {"atanh", "atanh", "catanh"},
    {"sqrt", "sqrt", "csqrt"},
    {"log", "log", "clog"},
    {"exp", "exp", "cexp"},
    {"abs", "fabs", "cabs_uf"},
    {"floor", "floor", "cfloor"},
    {"ceil", "ceil", "cceil"},
    {"trunc", "trunc", "ctrunc"},
    {"round", "round", "cround"},
    {"cotan", nullptr, "ccotan"},
    {"cotanh", nullptr, "ccotanh"},
    {"conj", nullptr, "cconj"},
    {"flip", nullptr, "cflip"},
    {"recip", nullptr, "crecip"},
    {"ident", nullptr, "cident"},
    {"sqr", nullptr, "csqr"},
    {"cabs", nullptr, "ccabs_uf"},
};

// The names these texts use (pixel, c, z, z_old, color_index, maxiter, iter,
// _angle_deg, gx, gy, width, height, _solid) are variables of the generated
// layer function, declared before any formula code runs. "#pixel" is the
// sample's point, which a formula cannot change through "c"; only a transform,
// which moves that point, may assign it. "#random" is the constant complex
// zero. The iteration count, the iteration limit and the values of the screen
// and the view are read-only: a formula that reset the count would never end.
const BuiltinVariable builtin_variables[] = {
    {"#pixel", "pixel", 1, 0, BuiltinAccess::TransformOnly},
    {"pixel", "pixel", 1, 0, BuiltinAccess::TransformOnly},
    {"#z", "z", 1, 0, BuiltinAccess::Writable},
    {"z", "z", 1, 0, BuiltinAccess::Writable},
    {"c", "c", 1, 0, BuiltinAccess::Writable},
    {"z_old", "z_old", 1, 0, BuiltinAccess::Writable},
    {"#index", "color_index", 0, 0, BuiltinAccess::Writable},
    {"#maxiter", "maxiter", 0, 1, BuiltinAccess::ReadOnly},
    {"#numiter", "iter", 0, 1, BuiltinAccess::ReadOnly},
    {"#iter", "iter", 0, 1, BuiltinAccess::ReadOnly},
    {"#pi", "(real_t)3.14159265358979323846", 0, 0, BuiltinAccess::ReadOnly},
    {"#e", "(real_t)2.71828182845904523536", 0, 0, BuiltinAccess::ReadOnly},
    {"#angle", "_angle_deg", 0, 0, BuiltinAccess::ReadOnly},
    {"#screenpixel", "(real2_t)((real_t)gx, (real_t)gy)", 1, 0, BuiltinAccess::ReadOnly},
    {"#screenx", "(real_t)gx", 0, 0, BuiltinAccess::ReadOnly},
    {"#screeny", "(real_t)gy", 0, 0, BuiltinAccess::ReadOnly},
    {"#screenwidth", "(real_t)width", 0, 0, BuiltinAccess::ReadOnly},
    {"#screenheight", "(real_t)height", 0, 0, BuiltinAccess::ReadOnly},
    {"#solid", "_solid", 0, 0, BuiltinAccess::Writable},
    {"#random", "(real2_t)(0.0, 0.0)", 1, 0, BuiltinAccess::ReadOnly},
};

template <typename Row, size_t N>
const Row* find_row(const Row (&rows)[N], const std::string& name) {
    const std::string lower = to_lower(name);
    for (const Row& row : rows) {
        if (lower == row.uf_name) return &row;
    }
    return nullptr;
}

}  // namespace

const BuiltinFunction* find_builtin_function(const std::string& name) { return find_row(builtin_functions, name); }

const BuiltinVariable* find_builtin_variable(const std::string& name) { return find_row(builtin_variables, name); }
