#pragma once
// Types shared by the parts of the kernel compiler that translate formula text.

#include <cstdint>
#include <string>

// The type of a translated expression. Unknown is whatever the translator cannot
// type (an empty expression, a function's name without a call, a variable not
// yet typed); it is never widened to complex.
enum class ExprType : int32_t { Real = 0, Complex = 1, Unknown = 2 };

// One translated expression: OpenCL C text and its type. `integer` marks a
// Real whose OpenCL text is of an integer type (a literal such as 3, iter,
// an int variable): C would divide two of them as integers.
struct TranslatedExpr {
    std::string code;
    ExprType type = ExprType::Unknown;
    bool integer = false;
};

// What replaces one "@" parameter in generated code. A value that is no
// number, pair of numbers, enumeration item or yes/no/true/false is not
// `understood`: its `code` is then the value as written, which the translator
// refuses where the formula uses the parameter and never writes.
struct ParamSubstitution {
    std::string code;
    ExprType type = ExprType::Real;
    bool understood = true;
};
