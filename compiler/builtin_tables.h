#pragma once
// The formula language's built-in functions and variables, as constant rows
// searched in order by name in any letter case (#PI is #pi, Sqr is sqr).

#include <string>

struct BuiltinFunction {
    const char* uf_name;
    const char* real_fn;     // OpenCL function for a Real argument, or nullptr
    const char* complex_fn;  // prelude function for a Complex argument
};

// Where a formula may assign a built-in variable.
enum class BuiltinAccess { ReadOnly, Writable, TransformOnly };

struct BuiltinVariable {
    const char* uf_name;
    const char* cl_expr;  // OpenCL text that replaces the name
    int is_complex;       // 1 Complex, 0 Real
    int is_integer;       // 1 when cl_expr is an int of the generated code (iter, maxiter)
    BuiltinAccess access;
};

// The first row whose uf_name equals the name in any letter case, or nullptr.
const BuiltinFunction* find_builtin_function(const std::string& name);
const BuiltinVariable* find_builtin_variable(const std::string& name);
