#include "compiler/expression_translator.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "compiler/builtin_tables.h"
#include "compiler/tokenizer.h"
#include "scene/string_utils.h"

namespace {

// Formula text nested deeper than this (parentheses, bars, calls, signs,
// powers) is refused, before the translator's stack could overflow.
const int32_t max_nesting_depth = 100;

// Some forms repeat their operand (sqr of a real, |x| of a complex), so nested
// ones double the text per level, and long sums of such terms add up. Every
// step of a translation is measured, so that an expression whose text grows
// beyond this size is refused before it is copied or repeated again; real
// expressions take kilobytes.
const size_t max_expression_code_size = size_t(1) << 20;

bool is_complex(const TranslatedExpr& e) { return e.type == ExprType::Complex; }

// Digits only, after an optional minus: an int in OpenCL C.
bool is_integer_literal(const std::string& text) {
    const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    if (first >= text.size()) return false;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

TranslatedExpr builtin_value(const BuiltinVariable& builtin) {
    return {builtin.cl_expr, builtin.is_complex ? ExprType::Complex : ExprType::Real, builtin.is_integer != 0};
}

// The value of a parameter that the formula uses; one that is no number, pair
// of numbers, enumeration item or yes/no is refused.
TranslatedExpr parameter_value(const TranslationContext& context, const std::string& key,
                               const ParamSubstitution& param) {
    if (!param.understood) {
        context.refuse("parameter " + key.substr(1) + " has the value \"" + param.code +
                       "\", which is not a number, a pair of numbers, an enumeration item or yes/no/true/false");
    }
    return {param.code, param.type, is_integer_literal(param.code)};
}

// A value as a complex number: a real (or untyped) one becomes (value, 0).
std::string widened(const TranslatedExpr& e) {
    return is_complex(e) ? e.code : "(real2_t)(" + e.code + ", 0.0)";
}

// A non-complex argument of an overloaded OpenCL built-in, cast so that an
// integer (a literal, iter, an int variable) never makes the call ambiguous.
std::string real_argument(const TranslatedExpr& e) {
    return is_complex(e) ? e.code : "(real_t)(" + e.code + ")";
}

// The real part of a complex value; any other value unchanged.
std::string real_part(const TranslatedExpr& e) { return is_complex(e) ? "(" + e.code + ").x" : e.code; }

TranslatedExpr emit_additive(const std::string& op, const TranslatedExpr& l, const TranslatedExpr& r) {
    if (l.type == ExprType::Real && is_complex(r)) {
        return {"(real2_t)(" + l.code + ", 0.0) " + op + " " + r.code, ExprType::Complex};
    }
    if (is_complex(l) && r.type == ExprType::Real) {
        return {l.code + " " + op + " (real2_t)(" + r.code + ", 0.0)", ExprType::Complex};
    }
    const bool complex = is_complex(l) || is_complex(r);
    return {l.code + " " + op + " " + r.code, complex ? ExprType::Complex : ExprType::Real, l.integer && r.integer};
}

TranslatedExpr emit_multiplicative(const std::string& op, const TranslatedExpr& l, const TranslatedExpr& r) {
    if (op == "%") {
        return {"fmod(" + real_argument(l) + ", " + real_argument(r) + ")", ExprType::Real};
    }
    if (op == "*") {
        if (is_complex(l) && is_complex(r)) return {"cmul(" + l.code + ", " + r.code + ")", ExprType::Complex};
        if (is_complex(l)) return {l.code + " * " + r.code, ExprType::Complex};
        if (is_complex(r)) return {r.code + " * " + l.code, ExprType::Complex};
        return {l.code + " * " + r.code, ExprType::Real, l.integer && r.integer};
    }
    // "/": a real divided by a complex is a complex division, not a division
    // of each component. The formula language divides only real and complex
    // numbers: 1/3 is a third, never C's integer quotient 0.
    if (is_complex(r)) return {"cdiv(" + widened(l) + ", " + r.code + ")", ExprType::Complex};
    if (l.integer && r.integer) return {"(real_t)(" + l.code + ") / " + r.code, ExprType::Real};
    return {l.code + " / " + r.code, is_complex(l) ? ExprType::Complex : ExprType::Real};
}

TranslatedExpr emit_power(const TranslatedExpr& base, const TranslatedExpr& exponent) {
    if (!is_complex(base) && !is_complex(exponent)) {
        return {"pow((real_t)(" + base.code + "), (real_t)(" + exponent.code + "))", ExprType::Real};
    }
    return {"cpow(" + widened(base) + ", " + widened(exponent) + ")", ExprType::Complex};
}

// "==" and "!=" with a complex side compare both parts; the orderings compare
// real parts, as UF does.
TranslatedExpr emit_comparison(const std::string& op, const TranslatedExpr& l, const TranslatedExpr& r) {
    if (!is_complex(l) && !is_complex(r)) return {l.code + " " + op + " " + r.code, ExprType::Real};
    if (op == "==") return {"all(" + widened(l) + " == " + widened(r) + ")", ExprType::Real};
    if (op == "!=") return {"any(" + widened(l) + " != " + widened(r) + ")", ExprType::Real};
    return {real_part(l) + " " + op + " " + real_part(r), ExprType::Real};
}

TranslatedExpr emit_not(const TranslatedExpr& x) {
    if (is_complex(x)) return {"(!any(" + x.code + " != (real2_t)(0.0, 0.0)))", ExprType::Real};
    return {"(!" + x.code + ")", ExprType::Real};
}

// real, imag, sqr, cabs and atan2 (in any letter case) called with at least
// one argument. Without one, sqr and cabs are calls of their table rows and
// the others are no call the formula language knows.
bool translate_special_call(const std::string& written_name, const std::vector<TranslatedExpr>& args,
                            TranslatedExpr& out) {
    if (args.empty()) return false;
    const std::string name = to_lower(written_name);
    const TranslatedExpr& a = args[0];
    if (name == "real") {
        out = is_complex(a) ? TranslatedExpr{"(" + a.code + ").x", ExprType::Real}
                            : TranslatedExpr{a.code, ExprType::Real, a.integer};
    } else if (name == "imag") {
        out = {is_complex(a) ? "(" + a.code + ").y" : "0.0", ExprType::Real};
    } else if (name == "sqr") {
        out = is_complex(a) ? TranslatedExpr{"csqr(" + a.code + ")", ExprType::Complex}
                            : TranslatedExpr{"((" + a.code + ") * (" + a.code + "))", a.type, a.integer};
    } else if (name == "cabs") {
        out = {"length(" + real_argument(a) + ")", ExprType::Real};
    } else if (name == "atan2" && args.size() >= 2) {
        out = {"atan2(" + real_argument(a) + ", " + real_argument(args[1]) + ")", ExprType::Real};
    } else if (name == "atan2") {
        // The argument of a complex value takes the side of +0 on the negative
        // real axis, as clog does: adding +0 turns an imaginary -0 into +0.
        out = is_complex(a) ? TranslatedExpr{"atan2((" + a.code + ").y + (real_t)0.0, (" + a.code + ").x)",
                                             ExprType::Real}
                            : TranslatedExpr{"atan2(" + real_argument(a) + ", (real_t)0.0)", ExprType::Real};
    } else {
        return false;
    }
    return true;
}

bool is_comparison_operator(const std::string& text) {
    return text == "==" || text == "!=" || text == "<=" || text == ">=" || text == "<" || text == ">";
}

// Counts one level of nesting for the lifetime of a parse operation.
class DepthGuard {
public:
    explicit DepthGuard(int32_t& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int32_t& depth_;
};

}  // namespace

TranslationContext init_translation_context(const std::map<std::string, ParamSubstitution>& param_subs,
                                            const std::map<std::string, std::string>& func_choices) {
    TranslationContext context;
    context.param_subs.insert(param_subs.begin(), param_subs.end());
    context.func_choices.insert(func_choices.begin(), func_choices.end());
    context.var_types["c"] = ExprType::Complex;
    context.var_types["z"] = ExprType::Complex;
    return context;
}

void TranslationContext::refuse(const std::string& what) const {
    if (formula_name.empty()) throw std::runtime_error(what);
    throw std::runtime_error("formula \"" + formula_name + "\": " + what);
}

void TranslationContext::check_name(const std::string& name) const {
    const size_t start = name[0] == '@' || name[0] == '#' ? 1 : 0;
    const bool foreign = !is_name_start(name[0]) ||
                         std::find_if_not(name.begin(), name.end(), is_name_char) != name.end();
    if (foreign || name.compare(start, 2, "__") == 0 || name.find_first_of("#@", 1) != std::string::npos) {
        refuse("\"" + name + "\" is not a name the formula language knows");
    }
}

void TranslationContext::check_code_size(size_t size) const {
    if (size > max_expression_code_size) {
        refuse("expression translates to more than " + std::to_string(max_expression_code_size >> 20) +
               " MiB of program text");
    }
}

TranslatedExpr TranslationContext::bounded(TranslatedExpr expr) const {
    check_code_size(expr.code.size());
    return expr;
}

// Only a variable may be assigned: a plain name, or a built-in variable that
// the formula may change where it stands. Anything else ("(#numiter)",
// "@bailout", "#maxiter") would reach the program as an assignment to a value
// the formula language keeps for itself.
void TranslationContext::check_assignable(size_t target) const {
    const Token& token = tokens[target];
    if (cursor != target + 1 || token.kind != TokenKind::Identifier) {
        refuse("\"=\" after something that is not a variable");
    }
    const BuiltinVariable* builtin = find_builtin_variable(token.text);
    const bool writable = builtin == nullptr ? token.text[0] != '@'
                                             : builtin->access == BuiltinAccess::Writable ||
                                                   (builtin->access == BuiltinAccess::TransformOnly && pixel_writable);
    if (!writable) refuse("assignment to \"" + token.text + "\", which is read-only");
}

Token TranslationContext::take_token() {
    Token token = tokens[cursor];
    if (token.kind != TokenKind::End) ++cursor;
    return token;
}

std::string TranslationContext::spelling(const std::string& name) const {
    const auto declared_name = declared.find(name);
    if (declared_name != declared.end()) return *declared_name;
    const auto entry_name = entry_names.find(name);
    return entry_name != entry_names.end() ? *entry_name : name;
}

bool TranslationContext::at_operator(const char* op) const {
    return current().kind == TokenKind::Operator && current().text == op;
}

ExprType TranslationContext::identifier_type(const std::string& name) const {
    const auto var = var_types.find(name);
    if (var != var_types.end()) return var->second;
    const auto decided = implicit_types.find(name);
    if (decided != implicit_types.end()) return decided->second;
    if (const BuiltinVariable* builtin = find_builtin_variable(name)) {
        return builtin->is_complex ? ExprType::Complex : ExprType::Real;
    }
    const auto param = param_subs.find("@" + name);
    if (param != param_subs.end()) return param->second.type;
    return ExprType::Unknown;
}

// assignment := or [ "=" or ]
TranslatedExpr TranslationContext::parse_assignment() {
    is_assignment = false;
    const size_t target = cursor;
    TranslatedExpr left = parse_or();
    if (!at_operator("=")) return left;
    check_assignable(target);
    is_assignment = true;
    take_token();
    const TranslatedExpr right = parse_or();
    // A complex target keeps its type: a real value is widened to (value, 0)
    // rather than splat into both parts. A declared variable keeps its
    // declared type; any other target takes the type of its value.
    const bool keeps_type = declared.count(left.code) != 0 && var_types.count(left.code) != 0;
    if (is_complex(left)) {
        if (!keeps_type) var_types[left.code] = ExprType::Complex;
        return bounded({left.code + " = " + widened(right), ExprType::Complex});
    }
    if (!keeps_type && right.type != ExprType::Unknown) var_types[left.code] = right.type;
    return bounded({left.code + " = " + right.code, right.type});
}

// or := and { "||" and }
TranslatedExpr TranslationContext::parse_or() {
    TranslatedExpr left = parse_and();
    while (at_operator("||")) {
        take_token();
        const TranslatedExpr right = parse_and();
        left = bounded({left.code + " || " + right.code, ExprType::Real});
    }
    return left;
}

// and := comparison { "&&" comparison }
TranslatedExpr TranslationContext::parse_and() {
    TranslatedExpr left = parse_comparison();
    while (at_operator("&&")) {
        take_token();
        const TranslatedExpr right = parse_comparison();
        left = bounded({left.code + " && " + right.code, ExprType::Real});
    }
    return left;
}

// comparison := additive [ ("==" | "!=" | "<=" | ">=" | "<" | ">") additive ]
TranslatedExpr TranslationContext::parse_comparison() {
    const TranslatedExpr left = parse_additive();
    if (current().kind != TokenKind::Operator || !is_comparison_operator(current().text)) return left;
    const std::string op = take_token().text;
    const TranslatedExpr right = parse_additive();
    return bounded(emit_comparison(op, left, right));
}

// additive := multiplicative { ("+" | "-") multiplicative }
TranslatedExpr TranslationContext::parse_additive() {
    TranslatedExpr left = parse_multiplicative();
    while (at_operator("+") || at_operator("-")) {
        const std::string op = take_token().text;
        const TranslatedExpr right = parse_multiplicative();
        left = bounded(emit_additive(op, left, right));
    }
    return left;
}

// multiplicative := unary { ("*" | "/" | "%") unary }
TranslatedExpr TranslationContext::parse_multiplicative() {
    TranslatedExpr left = parse_unary();
    while (at_operator("*") || at_operator("/") || at_operator("%")) {
        const std::string op = take_token().text;
        const TranslatedExpr right = parse_unary();
        left = bounded(emit_multiplicative(op, left, right));
    }
    return left;
}

// unary := "-" unary | "!" unary | power   (so -z^2 is -(z^2))
TranslatedExpr TranslationContext::parse_unary() {
    if (depth >= max_nesting_depth) {
        refuse("an expression nested deeper than " + std::to_string(max_nesting_depth) + " levels");
    }
    const DepthGuard guard(depth);
    if (at_operator("-")) {
        take_token();
        const TranslatedExpr x = parse_unary();
        // A negative parameter value is substituted as written ("-4"): joined
        // to the minus, it would read as the decrement "--".
        const bool signed_operand = !x.code.empty() && x.code[0] == '-';
        return bounded({"(-" + (signed_operand ? "(" + x.code + ")" : x.code) + ")", x.type, x.integer});
    }
    if (at_operator("!")) {
        take_token();
        return bounded(emit_not(parse_unary()));
    }
    return parse_power();
}

// power := primary [ "^" unary ]   (right-associative through unary)
TranslatedExpr TranslationContext::parse_power() {
    const TranslatedExpr base = bounded(parse_primary());
    if (current().kind != TokenKind::Caret) return base;
    take_token();
    const TranslatedExpr exponent = parse_unary();
    return bounded(emit_power(base, exponent));
}

// primary := "|" additive "|" | "(" or ["," or] ")" | number | name | call | any token
TranslatedExpr TranslationContext::parse_primary() {
    const Token token = take_token();
    switch (token.kind) {
        case TokenKind::Bar: {
            const TranslatedExpr x = parse_additive();
            if (current().kind == TokenKind::Bar) take_token();
            if (is_complex(x)) return {"dot(" + x.code + ", " + x.code + ")", ExprType::Real};
            return {"fabs(" + real_argument(x) + ")", ExprType::Real};
        }
        case TokenKind::LParen: {
            const TranslatedExpr a = parse_or();
            if (current().kind == TokenKind::Comma) {
                take_token();
                const TranslatedExpr b = parse_or();
                if (current().kind == TokenKind::RParen) take_token();
                return {"(real2_t)(" + a.code + ", " + b.code + ")", ExprType::Complex};
            }
            if (current().kind == TokenKind::RParen) take_token();
            return {"(" + a.code + ")", a.type, a.integer};
        }
        case TokenKind::Number: {
            const size_t marker_length = std::strlen(imaginary_marker);
            if (token.text.size() > marker_length && token.text.compare(0, marker_length, imaginary_marker) == 0) {
                return {"(real2_t)(0.0, " + token.text.substr(marker_length) + ")", ExprType::Complex};
            }
            return {token.text, ExprType::Real, is_integer_literal(token.text)};
        }
        case TokenKind::Identifier:
            check_name(token.text);
            if (current().kind == TokenKind::LParen) return parse_call(token.text);
            return parse_name(token.text);
        case TokenKind::Text:
            // Quotes are no part of a name: "_wg0" must not become _wg0.
            refuse("the quoted text " + token.text + " where a value belongs");
        case TokenKind::End:
            return {"", ExprType::Unknown};
        default:
            // An operator where a value belongs: "* *", "/*", "+1", "(int*)".
            refuse("\"" + token.text + "\" where a value belongs");
    }
}

// A bare name: true/false, a built-in variable, a parameter, or a variable.
// Built-in names and keywords count in any letter case.
TranslatedExpr TranslationContext::parse_name(const std::string& name) {
    const std::string lower = to_lower(name);
    if (lower == "true") return {"1", ExprType::Real, true};
    if (lower == "false") return {"0", ExprType::Real, true};
    if (const BuiltinVariable* builtin = find_builtin_variable(name)) return builtin_value(*builtin);
    if (name[0] == '@') {
        const auto param = param_subs.find(name);
        if (param == param_subs.end() && func_choices.count(name.substr(1)) != 0) refuse_uncalled(name, "parameter");
        if (param == param_subs.end()) return {"0.0", ExprType::Real};
        return parameter_value(*this, param->first, param->second);
    }
    if (name[0] == '#') refuse("\"" + name + "\" is no built-in name");
    // A parameter may be written without its "@" unless the formula has a
    // variable of that name.
    if (declared.count(name) == 0) {
        const auto param = param_subs.find("@" + name);
        if (param != param_subs.end()) return parameter_value(*this, param->first, param->second);
    }
    return parse_variable(name);
}

// A plain name that is no built-in and no parameter: one of the formula's
// variables. A name that the entry never declares or assigns anywhere is
// declared here, at the top of the scope, as complex zero (UF's value of a
// variable never set); but a bare "pi" that is no variable is #pi.
TranslatedExpr TranslationContext::parse_variable(const std::string& name) {
    const bool variable = declared.count(name) != 0 || var_types.count(name) != 0 || entry_names.count(name) != 0;
    if (!variable && to_lower(name) == "pi") return builtin_value(*find_builtin_variable("#pi"));
    // Written as it stands, the name of a function would read whatever the
    // program holds under that name: its loop guards, the iteration counter.
    if (!variable && func_choices.count(name) != 0) refuse_uncalled(name, "parameter");
    if (!variable && user_functions.count(name) != 0) refuse_uncalled(name, "of the formula");
    if (!variable) {
        hoisted.push_back(HoistedDeclaration{name, "real2_t"});
        declared.insert(name);
        var_types[name] = ExprType::Complex;
    }
    return {spelling(name), identifier_type(name), int_variables.count(name) != 0};
}

void TranslationContext::refuse_uncalled(const std::string& name, const char* kind) const {
    refuse("\"" + name + "\" is a function (a function " + kind + "), written without a call");
}

// call := name "(" [ or { "," or } ] ")"
TranslatedExpr TranslationContext::parse_call(const std::string& name) {
    take_token();  // "("
    std::vector<TranslatedExpr> args;
    if (current().kind != TokenKind::RParen) {
        args.push_back(parse_or());
        size_t arguments_size = args.back().code.size();
        while (current().kind == TokenKind::Comma) {
            take_token();
            args.push_back(parse_or());
            arguments_size += args.back().code.size();
            check_code_size(arguments_size);
        }
    }
    if (current().kind == TokenKind::RParen) take_token();

    // A function parameter stands for a function of the built-in table only.
    const std::string key = name[0] == '@' ? name.substr(1) : name;
    const auto choice = func_choices.find(key);
    if (choice != func_choices.end()) {
        const BuiltinFunction* chosen = find_builtin_function(choice->second);
        if (chosen == nullptr) {
            refuse("function parameter " + key + " has the value \"" + choice->second +
                   "\", which is not a built-in function");
        }
        return translate_builtin_call(*chosen, args);
    }
    if (name[0] == '@') refuse("function parameter " + key + " has no value");

    TranslatedExpr special;
    if (translate_special_call(name, args, special)) return special;
    if (const BuiltinFunction* builtin = find_builtin_function(name)) return translate_builtin_call(*builtin, args);

    const auto function = user_functions.find(name);
    if (function == user_functions.end()) {
        refuse("call of \"" + name + "\", which is neither a built-in function nor a function of the formula");
    }
    const UserFunctionInfo& info = function->second;
    charge_call(function->first, info);
    std::string code = info.emitted_name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        const bool real_parameter = i < info.arg_types.size() && info.arg_types[i] != ExprType::Complex;
        if (i > 0) code += ", ";
        code += real_parameter ? args[i].code : widened(args[i]);
    }
    code += ")";
    return {code, info.return_type};
}

TranslatedExpr translate_builtin_call(const BuiltinFunction& function, const std::vector<TranslatedExpr>& args) {
    if (args.empty()) return {"(real2_t)(0.0, 0.0)", ExprType::Complex};
    const TranslatedExpr& a = args[0];
    if (is_complex(a)) return {std::string(function.complex_fn) + "(" + a.code + ")", ExprType::Complex};
    if (a.type == ExprType::Real && function.real_fn != nullptr) {
        return {std::string(function.real_fn) + "(" + real_argument(a) + ")", ExprType::Real};
    }
    return {std::string(function.complex_fn) + "(" + widened(a) + ")", ExprType::Complex};
}

namespace {

// Text after a whole expression means something the translator did not take
// (a cast's operand "(int)z", "a[0]", "2z"): refused rather than dropped.
TranslatedExpr whole_expression(const TranslationContext& context, const TranslatedExpr& expr) {
    const Token& rest = context.tokens[context.cursor];
    if (rest.kind == TokenKind::Text) context.refuse("the quoted text " + rest.text + " after the end of an expression");
    if (rest.kind != TokenKind::End) context.refuse("\"" + rest.text + "\" after the end of an expression");
    return expr;
}

void start_expression(TranslationContext& context, const std::string& text) {
    context.tokens = tokenize_for(context, text);
    context.cursor = 0;
}

}  // namespace

std::vector<Token> tokenize_for(const TranslationContext& context, const std::string& text) {
    try {
        return tokenize_expression(text);
    } catch (const TooManyTokens& e) {
        context.refuse(e.what());
    }
}

TranslatedExpr translate_condition(TranslationContext& context, const std::string& text) {
    start_expression(context, text);
    return whole_expression(context, context.parse_or());
}

TranslatedExpr translate_assignment(TranslationContext& context, const std::string& text) {
    start_expression(context, text);
    return whole_expression(context, context.parse_assignment());
}
