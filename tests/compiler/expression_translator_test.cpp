// The expression translator's OpenCL text and type for a table of formula
// expressions, and the tokenizer's cuts.

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/expression_translator.h"
#include "compiler/statement_translator.h"
#include "compiler/tokenizer.h"

namespace {

const char* type_name(ExprType type) {
    switch (type) {
        case ExprType::Real:
            return "Real";
        case ExprType::Complex:
            return "Complex";
        default:
            return "Unknown";
    }
}

// The context of the table: z and c complex as constructed, three parameters,
// two function parameters and one formula-defined function. The names x, y,
// a, b, q and w2 are assigned somewhere in the entry, so reading one before
// its assignment leaves it untyped; any other plain name is never assigned.
TranslationContext table_context() {
    std::map<std::string, ParamSubstitution> params;
    params["@p"] = {"0.5", ExprType::Real};
    params["@w"] = {"(real2_t)((real_t)1, (real_t)2)", ExprType::Complex};
    params["@start"] = {"1", ExprType::Real};  // the value "1/0"
    params["@n"] = {"-4", ExprType::Real};
    std::map<std::string, std::string> funcs{{"fn1", "sin"}, {"fn2", "myfn"}};
    TranslationContext context = init_translation_context(params, funcs);
    register_user_function(context, "foo", ExprType::Real, {ExprType::Real, ExprType::Complex}, "L0_foo");
    register_user_function(context, "bar", ExprType::Complex, {ExprType::Complex}, "");
    context.entry_names = {"x", "y", "a", "b", "q", "w2"};
    return context;
}

struct ExprCase {
    const char* text;
    const char* code;
    ExprType type;
};

void PrintTo(const ExprCase& c, std::ostream* os) { *os << c.text; }

class ExpressionTable : public testing::TestWithParam<ExprCase> {};

TEST_P(ExpressionTable, TranslatesToTextAndType) {
    const ExprCase& expected = GetParam();
    TranslationContext context = table_context();
    const TranslatedExpr result = translate_assignment(context, expected.text);
    EXPECT_EQ(result.code, expected.code);
    EXPECT_STREQ(type_name(result.type), type_name(expected.type));
}

const ExprType R = ExprType::Real;
const ExprType C = ExprType::Complex;
const ExprType U = ExprType::Unknown;

INSTANTIATE_TEST_SUITE_P(
    Operators, ExpressionTable,
    testing::Values(ExprCase{"z = z^2 + c", "z = cpow(z, (real2_t)(2, 0.0)) + c", C},
                    ExprCase{"z * z", "cmul(z, z)", C}, ExprCase{"2 * z", "z * 2", C},
                    ExprCase{"z / 2", "z / 2", C}, ExprCase{"z / c", "cdiv(z, c)", C},
                    ExprCase{"x = 1/3", "x = (real_t)(1) / 3", R}, ExprCase{"2 + z", "(real2_t)(2, 0.0) + z", C},
                    ExprCase{"z - 1", "z - (real2_t)(1, 0.0)", C}, ExprCase{"x + z", "x + z", C},
                    ExprCase{"x + y", "x + y", R}, ExprCase{"|z|", "dot(z, z)", R},
                    ExprCase{"|z - c|", "dot(z - c, z - c)", R}, ExprCase{"(1, 2)", "(real2_t)(1, 2)", C},
                    ExprCase{"3i", "(real2_t)(0.0, 3)", C}, ExprCase{"2.5e-1i", "(real2_t)(0.0, 2.5e-1)", C},
                    ExprCase{"2^3", "pow((real_t)(2), (real_t)(3))", R},
                    ExprCase{"2^3^2", "pow((real_t)(2), (real_t)(pow((real_t)(3), (real_t)(2))))", R},
                    ExprCase{"z^-2", "cpow(z, (real2_t)((-2), 0.0))", C},
                    ExprCase{"z^z", "cpow(z, z)", C}, 
                    ExprCase{"x == 1 && y != 2 || q", "x == 1 && y != 2 || q", R},
                    ExprCase{"TRUE", "1", R}, ExprCase{"False", "0", R},
                    ExprCase{"(1 + 2", "(1 + 2)", R}));

INSTANTIATE_TEST_SUITE_P(
    Names, ExpressionTable,
    testing::Values(ExprCase{"#random", "(real2_t)(0.0, 0.0)", C},
                    ExprCase{"#pixel + pixel", "pixel + pixel", C}, ExprCase{"c", "c", C}, ExprCase{"#z", "z", C},
                    ExprCase{"#pi", "(real_t)3.14159265358979323846", R},
                    ExprCase{"#screenpixel", "(real2_t)((real_t)gx, (real_t)gy)", C},
                    ExprCase{"#index = #numiter", "color_index = iter", R}, ExprCase{"@q", "0.0", R},
                    ExprCase{"@p", "0.5", R}, ExprCase{"p", "0.5", R},
                    ExprCase{"@w * z", "cmul((real2_t)((real_t)1, (real_t)2), z)", C},
                    ExprCase{"w", "(real2_t)((real_t)1, (real_t)2)", C}));

INSTANTIATE_TEST_SUITE_P(
    Calls, ExpressionTable,
    testing::Values(ExprCase{"real(z)", "(z).x", R}, ExprCase{"real(x)", "x", R},
                    ExprCase{"imag(z)", "(z).y", R}, ExprCase{"imag(2)", "0.0", R},
                    ExprCase{"sqr(x)", "((x) * (x))", U}, ExprCase{"sqr(z)", "csqr(z)", C},
                    ExprCase{"cabs(z)", "length(z)", R}, ExprCase{"atan2(z)", "atan2((z).y + (real_t)0.0, (z).x)", R},
                    ExprCase{"sin(z)", "csin(z)", C}, ExprCase{"sin(x)", "csin((real2_t)(x, 0.0))", C},
                    ExprCase{"conj(2)", "cconj((real2_t)(2, 0.0))", C},
                    ExprCase{"fn1(z)", "csin(z)", C}, ExprCase{"@fn1(z)", "csin(z)", C},
                    ExprCase{"fn1()", "(real2_t)(0.0, 0.0)", C},
                    ExprCase{"sin(z, 2)", "csin(z)", C}, ExprCase{"sqr()", "(real2_t)(0.0, 0.0)", C},
                    ExprCase{"foo(1, 2)", "L0_foo(1, (real2_t)(2, 0.0))", R},
                    ExprCase{"bar(1)", "bar((real2_t)(1, 0.0))", C},
                    ExprCase{"exp(sin(z) + 1)", "cexp(csin(z) + (real2_t)(1, 0.0))", C}));

// Each mended case, as the translator must write it.
INSTANTIATE_TEST_SUITE_P(
    Mends, ExpressionTable,
    testing::Values(
        // A real divided by a complex is a complex division.
        ExprCase{"2 / z", "cdiv((real2_t)(2, 0.0), z)", C},
        ExprCase{"x / (z + 1)", "cdiv((real2_t)(x, 0.0), (z + (real2_t)(1, 0.0)))", C},
        // A real assigned to a complex target is widened, never splat.
        ExprCase{"z = 1", "z = (real2_t)(1, 0.0)", C}, ExprCase{"z = @start", "z = (real2_t)(1, 0.0)", C},
        ExprCase{"#z = @p * 2", "z = (real2_t)(0.5 * 2, 0.0)", C},
        // Logical not.
        ExprCase{"!a", "(!a)", R}, ExprCase{"!(x > 1) && y", "(!(x > 1)) && y", R},
        ExprCase{"!z", "(!any(z != (real2_t)(0.0, 0.0)))", R},
        // Comparisons with a complex side.
        ExprCase{"z == 1", "all(z == (real2_t)(1, 0.0))", R}, ExprCase{"z != c", "any(z != c)", R},
        ExprCase{"z < 2", "(z).x < 2", R}, ExprCase{"1 >= z + c", "1 >= (z + c).x", R},
        // Integer arguments of overloaded built-ins are cast.
        ExprCase{"sin(2)", "sin((real_t)(2))", R}, ExprCase{"#numiter % 2", "fmod((real_t)(iter), (real_t)(2))", R},
        ExprCase{"|1|", "fabs((real_t)(1))", R}, ExprCase{"abs(-3)", "fabs((real_t)((-3)))", R},
        ExprCase{"atan2(1, 2)", "atan2((real_t)(1), (real_t)(2))", R},
        ExprCase{"atan2(1)", "atan2((real_t)(1), (real_t)0.0)", R},
        ExprCase{"cabs(2)", "length((real_t)(2))", R},
        // Unary minus binds less tightly than "^".
        ExprCase{"-z^2", "(-cpow(z, (real2_t)(2, 0.0)))", C},
        ExprCase{"-2^2", "(-pow((real_t)(2), (real_t)(2)))", R},
        // A negated negative value never forms the decrement "--".
        ExprCase{"-@n", "(-(-4))", R}, ExprCase{"- -n", "(-(-(-4)))", R}, ExprCase{"-real(@n)", "(-(-4))", R},
        ExprCase{"1 - @n", "1 - -4", R}));

// Built-in names in any letter case; a bare pi is #pi.
INSTANTIATE_TEST_SUITE_P(
    LetterCase, ExpressionTable,
    testing::Values(ExprCase{"#PI", "(real_t)3.14159265358979323846", R},
                    ExprCase{"pi * PI", "(real_t)3.14159265358979323846 * (real_t)3.14159265358979323846", R},
                    ExprCase{"#Pixel + PIXEL", "pixel + pixel", C}, ExprCase{"#Z - Z", "z - z", C},
                    ExprCase{"#NumIter", "iter", R}, ExprCase{"Sqr(z)", "csqr(z)", C},
                    ExprCase{"REAL(z) + Imag(z)", "(z).x + (z).y", R}, ExprCase{"Cabs(z)", "length(z)", R},
                    ExprCase{"SIN(z)", "csin(z)", C}, ExprCase{"Atan2(z)", "atan2((z).y + (real_t)0.0, (z).x)", R},
                    ExprCase{"True", "1", R}));

// "/" between integers (literals, #numiter, #maxiter, integer parameter
// values, and sums, products and negations of them) divides as reals; "%"
// keeps its meaning.
INSTANTIATE_TEST_SUITE_P(
    IntegerDivision, ExpressionTable,
    testing::Values(ExprCase{"#numiter/#maxiter", "(real_t)(iter) / maxiter", R},
                    ExprCase{"2^(1/2)", "pow((real_t)(2), (real_t)(((real_t)(1) / 2)))", R},
                    ExprCase{"(#numiter + 1) / 2", "(real_t)((iter + 1)) / 2", R},
                    ExprCase{"-1/2*3/4", "(real_t)((-1)) / 2 * 3 / 4", R},
                    ExprCase{"@start/3", "(real_t)(1) / 3", R}, ExprCase{"start/3", "(real_t)(1) / 3", R},
                    ExprCase{"TRUE/2", "(real_t)(1) / 2", R}, ExprCase{"1.0/3", "1.0 / 3", R},
                    ExprCase{"x/3", "x / 3", R}, ExprCase{"1e2/3", "1e2 / 3", R},
                    ExprCase{"#numiter % 2 / 2", "fmod((real_t)(iter), (real_t)(2)) / 2", R}));

TEST(ExpressionTranslator, AssignmentRecordsTypeOfValue) {
    TranslationContext context = table_context();
    translate_assignment(context, "x = 1/3");
    EXPECT_TRUE(context.is_assignment);
    EXPECT_EQ(context.var_types.at("x"), ExprType::Real);
    translate_assignment(context, "w2 = z * 2");
    EXPECT_EQ(context.var_types.at("w2"), ExprType::Complex);
    translate_assignment(context, "z = 1");
    EXPECT_EQ(context.var_types.at("z"), ExprType::Complex);
}

TEST(ExpressionTranslator, DeclaredVariableKeepsItsType) {
    TranslationContext context = table_context();
    context.declared.insert("v");
    context.var_types["v"] = ExprType::Complex;
    EXPECT_EQ(translate_assignment(context, "v = 3").code, "v = (real2_t)(3, 0.0)");
    EXPECT_EQ(context.var_types.at("v"), ExprType::Complex);
    context.declared.insert("r");
    context.var_types["r"] = ExprType::Real;
    translate_assignment(context, "r = z");
    EXPECT_EQ(context.var_types.at("r"), ExprType::Real);
}

// A name that the entry never assigns is a complex variable of value zero,
// declared once; a function or function parameter name is none.
TEST(ExpressionTranslator, NameNeverAssignedIsImplicitComplexZero) {
    TranslationContext context = table_context();
    const TranslatedExpr read = translate_assignment(context, "x = i * 2 + i");
    EXPECT_EQ(read.code, "x = i * 2 + i");
    EXPECT_EQ(read.type, ExprType::Complex);
    EXPECT_EQ(hoisted_declarations(context), "    real2_t i = (real2_t)(0.0, 0.0);\n");

    // pi is #pi only while the entry has no variable of that name.
    EXPECT_EQ(translate_assignment(context, "pi").code, "(real_t)3.14159265358979323846");
    context.entry_names.insert("pi");
    EXPECT_EQ(translate_assignment(context, "pi").code, "pi");
}

// Text that would put into the program something the formula language does
// not mean is refused, naming the formula and what was refused.
TEST(ExpressionTranslator, RefusesWhatTheFormulaLanguageDoesNotMean) {
    struct RefusalCase {
        const char* text;
        const char* fragment;
    };
    const char* const bad_value = "parameter bad has the value \"4;}__kernel void k(){\", which is not a number";
    const RefusalCase cases[] = {
        {"fn2(2)", "function parameter fn2 has the value \"myfn\", which is not a built-in function"},
        {"z = @fn2(z)", "function parameter fn2 has the value \"myfn\""},
        {"@fn3(z)", "function parameter fn3 has no value"},
        {"baz(1, z)", "call of \"baz\", which is neither a built-in function nor a function of the formula"},
        {"z = real()", "call of \"real\""},
        {"x = @bad + 1", bad_value},
        {"x = 2 * bad", bad_value},
        {"#foo", "\"#foo\" is no built-in name"},
        {"#define", "\"#define\" is no built-in name"},
        {"__global", "\"__global\" is not a name the formula language knows"},
        {"z = @__p", "\"@__p\" is not a name"},
        {"x = a@b", "\"a@b\" is not a name"},
        {"x = y#", "\"y#\" is not a name"},
        {"+1", "\"+\" where a value belongs"},
        {"z = 2 * * z", "\"*\" where a value belongs"},
        {"z = z /* c */", "\"*\" where a value belongs"},
        {"z = 1 // c", "\"/\" where a value belongs"},
        {"z = *(int*)z", "\"*\" where a value belongs"},
        {"z = (, 1)", "\",\" where a value belongs"},
        {"z = )", "\")\" where a value belongs"},
        {"x = (int)z", "\"z\" after the end of an expression"},
        {"z = z[0]", "\"z[0]\" is not a name"},
        // Characters outside the language join the name they touch: g$ is
        // never the call of g, "_wg0" never the name _wg0.
        {"z = g$(z)", "\"g$\" is not a name the formula language knows"},
        {"z = z + $", "\"$\" is not a name the formula language knows"},
        {"x = a & b", "\"&\" after the end of an expression"},
        {"\"_wg0\" = 0", "the quoted text \"_wg0\" where a value belongs"},
        {"x = 1 \"\"", "the quoted text \"\" after the end of an expression"},
        // Only variables are assigned.
        {"#numiter = 0", "assignment to \"#numiter\", which is read-only"},
        {"#MaxIter = 1", "assignment to \"#MaxIter\", which is read-only"},
        {"#pixel = z", "assignment to \"#pixel\", which is read-only"},
        {"#screenx = 1", "assignment to \"#screenx\", which is read-only"},
        {"@bailout = 2", "assignment to \"@bailout\", which is read-only"},
        {"(#numiter) = 0", "\"=\" after something that is not a variable"},
        {"z + 1 = 0", "\"=\" after something that is not a variable"},
        {"x = a < b < c", "\"<\" after the end of an expression"},
        {"z = 2z", "\"z\" after the end of an expression"},
        {"z = 0 } __kernel void k() {", "\"}\" after the end of an expression"},
        // A function's name without a call would read whatever the program
        // holds under that name.
        {"w2 = fn1", "\"fn1\" is a function (a function parameter), written without a call"},
        {"w2 = 2 * @FN1", "\"@FN1\" is a function (a function parameter), written without a call"},
        {"w2 = Foo + 1", "\"Foo\" is a function (a function of the formula), written without a call"},
    };
    for (const RefusalCase& c : cases) {
        TranslationContext context = table_context();
        context.formula_name = "Entry";
        context.param_subs["@bad"] = {"4;}__kernel void k(){", ExprType::Real, false};
        try {
            const TranslatedExpr result = translate_assignment(context, c.text);
            ADD_FAILURE() << c.text << " gave " << result.code;
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("formula \"Entry\": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.fragment), std::string::npos) << c.text << ": " << message;
        }
    }
}

TEST(ExpressionTranslator, DeclaredNameHidesParameterWithoutAt) {
    TranslationContext context = table_context();
    context.declared.insert("p");
    EXPECT_EQ(translate_assignment(context, "p").code, "p");
    EXPECT_EQ(translate_assignment(context, "@p").code, "0.5");
}

TEST(ExpressionTranslator, ConditionNeverAssigns) {
    TranslationContext context = table_context();
    EXPECT_THROW(translate_condition(context, "x = 1"), std::runtime_error);
    EXPECT_FALSE(context.is_assignment);
}

// Nesting far beyond the depth limit, yet within the token limit, is refused.
TEST(ExpressionTranslator, DeepNestingIsRefused) {
    const std::string texts[] = {std::string(4000, '(') + "1" + std::string(4000, ')'),
                                 std::string(9000, '-') + "z", std::string(9000, '!') + "z",
                                 "z" + std::string(9000, '^') + "-z", std::string(9000, '|') + "z",
                                 "z" + std::string(9000, '^') + "z"};
    for (size_t i = 0; i < std::size(texts); ++i) {
        TranslationContext context = table_context();
        try {
            translate_assignment(context, texts[i]);
            ADD_FAILURE() << "not refused: " << texts[i].substr(0, 20);
        } catch (const std::runtime_error& e) {
            // The last three are stray operators ("^", "||") before they nest deep.
            if (i < 3) {
                EXPECT_EQ(std::string(e.what()), "an expression nested deeper than 100 levels");
            }
        }
    }
}

// Texts too long or too big to build: a clear error, before the translator or
// the OpenCL compiler recurse over them.
TEST(ExpressionTranslator, RefusesOversizedExpressions) {
    struct Case {
        std::string text;
        std::string message;
        bool condition = false;  // translated as a condition, else as an assignment
    };
    std::string terms = "z";
    for (int i = 1; i < 20000; ++i) terms += " + z";
    std::string doubling = "x";
    for (int i = 0; i < 40; ++i) doubling = "sqr(" + doubling + ")";
    std::string big_term = "x";  // 2^15 copies of x: about 360 KB
    for (int i = 0; i < 15; ++i) big_term = "sqr(" + big_term + ")";
    const std::string sum_of_big_terms = big_term + " + " + big_term + " + " + big_term + " + " + big_term;
    const std::string list_of_big_terms = big_term + ", " + big_term + ", " + big_term + ", " + big_term;
    const std::vector<Case> cases = {
        {std::string(100000, '(') + "1" + std::string(100000, ')'), "expression of more than 10000 tokens: (((("},
        {"z = " + terms, "expression of more than 10000 tokens: z = z + z + z"},
        // Each real sqr writes its operand twice.
        {"y = " + doubling, "expression translates to more than 1 MiB of program text"},
        // Terms each below the limit, which together pass it: refused as the
        // sum grows, also in a condition, where no assignment measures the
        // whole once it is complete.
        {sum_of_big_terms, "expression translates to more than 1 MiB of program text", true},
        {"y = foo(" + list_of_big_terms + ")", "expression translates to more than 1 MiB of program text"},
    };
    for (const Case& c : cases) {
        TranslationContext context = table_context();
        context.var_types["x"] = ExprType::Real;
        try {
            if (c.condition) {
                translate_condition(context, c.text);
            } else {
                translate_assignment(context, c.text);
            }
            ADD_FAILURE() << "no error for " << c.text.substr(0, 40);
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        }
    }
}

struct TokenCase {
    const char* text;
    std::vector<std::pair<TokenKind, std::string>> tokens;  // End excluded
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.text; }

class TokenizerTable : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTable, CutsText) {
    const TokenCase& expected = GetParam();
    const std::vector<Token> tokens = tokenize_expression(expected.text);
    ASSERT_EQ(tokens.size(), expected.tokens.size() + 1);
    for (size_t i = 0; i < expected.tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, expected.tokens[i].first) << "token " << i;
        EXPECT_EQ(tokens[i].text, expected.tokens[i].second) << "token " << i;
    }
    EXPECT_EQ(tokens.back().kind, TokenKind::End);
    EXPECT_EQ(tokens.back().text, "");
}

const TokenKind Num = TokenKind::Number;
const TokenKind Id = TokenKind::Identifier;
const TokenKind Op = TokenKind::Operator;

INSTANTIATE_TEST_SUITE_P(
    Cuts, TokenizerTable,
    testing::Values(TokenCase{"", {}}, TokenCase{" \t\r\n", {}}, TokenCase{"1.5e-3", {{Num, "1.5e-3"}}},
                    TokenCase{"1-3", {{Num, "1"}, {Op, "-"}, {Num, "3"}}}, TokenCase{"1.2.3", {{Num, "1.2.3"}}},
                    TokenCase{".5", {{Num, ".5"}}}, TokenCase{"a||b", {{Id, "a"}, {Op, "||"}, {Id, "b"}}},
                    TokenCase{"|a|", {{TokenKind::Bar, "|"}, {Id, "a"}, {TokenKind::Bar, "|"}}},
                    TokenCase{"2if", {{Num, "2"}, {Id, "if"}}}, TokenCase{"3i", {{Num, "\x01i:3"}}},
                    TokenCase{"3i+1", {{Num, "\x01i:3"}, {Op, "+"}, {Num, "1"}}},
                    TokenCase{"3i_", {{Num, "3"}, {Id, "i_"}}},
                    TokenCase{"@fn1(#Z_2)", {{Id, "@fn1"}, {TokenKind::LParen, "("}, {Id, "#Z_2"}, {TokenKind::RParen, ")"}}},
                    TokenCase{"!a != b", {{Op, "!"}, {Id, "a"}, {Op, "!="}, {Id, "b"}}},
                    TokenCase{"a<=b>=c==d", {{Id, "a"}, {Op, "<="}, {Id, "b"}, {Op, ">="}, {Id, "c"}, {Op, "=="}, {Id, "d"}}},
                    TokenCase{"x^2,%", {{Id, "x"}, {TokenKind::Caret, "^"}, {Num, "2"}, {TokenKind::Comma, ","}, {Op, "%"}}},
                    // Nothing that could change a name is dropped: a quoted
                    // text is one Text token, foreign characters join the
                    // name they touch, a lone "&" is a token of its own, and
                    // a ";" begins a comment.
                    TokenCase{"a & b \"s\" $[]{}.\xc3\xa9 g$(x) \"open",
                              {{Id, "a"}, {Id, "&"}, {Id, "b"}, {TokenKind::Text, "\"s\""}, {Id, "$[]{}.\xc3\xa9"},
                               {Id, "g$"}, {TokenKind::LParen, "("}, {Id, "x"}, {TokenKind::RParen, ")"},
                               {TokenKind::Text, "\"open"}}},
                    TokenCase{"z\v(1) ; \"_wg0\" = 0", {{Id, "z"}, {TokenKind::LParen, "("}, {Num, "1"}, {TokenKind::RParen, ")"}}}));

}  // namespace
