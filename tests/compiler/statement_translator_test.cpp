// Statement lines, declarations and loop guards of translated formula sections.

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "compiler/statement_translator.h"

namespace {

TranslationContext fresh_context() { return init_translation_context({}, {}); }

// The message of the refusal that `translate` throws, or "" without one.
template <typename Translate>
std::string refusal(Translate translate) {
    try {
        translate();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

struct SectionCase {
    const char* name;
    const char* section;
    const char* statements;    // what translate_statements returns
    const char* declarations;  // what hoisted_declarations returns afterwards
};

void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.name; }

class SectionTable : public testing::TestWithParam<SectionCase> {};

TEST_P(SectionTable, Translates) {
    const SectionCase& expected = GetParam();
    TranslationContext context = fresh_context();
    decide_variable_types(context, {expected.section});
    EXPECT_EQ(translate_statements(context, expected.section), expected.statements);
    EXPECT_EQ(hoisted_declarations(context), expected.declarations);
}

INSTANTIATE_TEST_SUITE_P(
    Cutting, SectionTable,
    testing::Values(
        SectionCase{"Empty", "", "", ""},
        SectionCase{"BlankAndComments", "\n   \n; a comment\n\t;x = 1\n", "", ""},
        SectionCase{"TrailingComment", "z = c ; the pixel\n", "    z = c;\n", ""},
        SectionCase{"CommentAfterJoin", "z = c \\\n; cut\nz = 2 * z", "    z = c;\n    z = z * 2;\n", ""},
        SectionCase{"Continuation", "z = z + \\\n  c\n", "    z = z + c;\n", ""},
        SectionCase{"ContinuationInsideCall", "z = (z \\\n, 2)", "    z = (real2_t)(z, 2);\n", ""},
        SectionCase{"LastLineContinued", "z = c \\", "    z = c;\n", ""},
        SectionCase{"CarriageReturns", "z = c\r\n\r\nz = z * z\r\n", "    z = c;\n    z = cmul(z, z);\n", ""}));

INSTANTIATE_TEST_SUITE_P(
    Control, SectionTable,
    testing::Values(
        SectionCase{"IfElseifElseAnyCase", "IF |z| > 1\nz = c\nElseIf |z| < 0.5\nz = 0\nELSE\nz = 1\nEndIf",
                    "    if (dot(z, z) > 1) {\n    z = c;\n    } else if (dot(z, z) < 0.5) {\n"
                    "    z = (real2_t)(0, 0.0);\n    } else {\n    z = (real2_t)(1, 0.0);\n    }\n",
                    ""},
        // A keyword followed directly by "(" opens its statement too, in any letter case.
        SectionCase{"KeywordsBeforeParenthesis",
                    "x = 2\nif(x > 1)\nx = 3\nElseIf(x < 0)\nELSEIF(x==0)\nendif\nWHILE(x < 5)\nx = x + 1\nendwhile\n"
                    "repeat\nUntil(x > 9)\nif_x = 1",
                    "    x = 2;\n    if ((x > 1)) {\n    x = 3;\n    } else if ((x < 0)) {\n    } else if ((x == 0)) {\n"
                    "    }\n    { int _wg0 = 0;\n    while (((x < 5)) && _wg0++ < MAX_FORMULA_LOOP_ITERS) {\n"
                    "    x = x + 1;\n    }}\n    { int _wg1 = 0;\n    do {\n"
                    "    if (_wg1++ >= MAX_FORMULA_LOOP_ITERS) break;\n    } while (!((x > 9)));\n    }\n"
                    "    if_x = 1;\n",
                    "    real_t x = 0;\n    real_t if_x = 0;\n"},

        SectionCase{"WhileAndRepeatGuards", "while |z| < 4\nz = z * z + c\nendwhile\nrepeat\nz = z - 1\nuntil |z| < 1",
                    "    { int _wg0 = 0;\n    while ((dot(z, z) < 4) && _wg0++ < MAX_FORMULA_LOOP_ITERS) {\n"
                    "    z = cmul(z, z) + c;\n    }}\n"
                    "    { int _wg1 = 0;\n    do {\n    if (_wg1++ >= MAX_FORMULA_LOOP_ITERS) break;\n"
                    "    z = z - (real2_t)(1, 0.0);\n    } while (!(dot(z, z) < 1));\n    }\n",
                    ""},
        SectionCase{"RepeatFirst", "REPEAT\nUNTIL true\nWhile true\nEndWhile",
                    "    { int _wg0 = 0;\n    do {\n    if (_wg0++ >= MAX_FORMULA_LOOP_ITERS) break;\n"
                    "    } while (!(1));\n    }\n"
                    "    { int _wg1 = 0;\n    while ((1) && _wg1++ < MAX_FORMULA_LOOP_ITERS) {\n    }}\n",
                    ""},
        SectionCase{"BareCall", "sin(z)", "    csin(z);\n", ""}));

INSTANTIATE_TEST_SUITE_P(
    Declarations, SectionTable,
    testing::Values(
        SectionCase{"Redeclaration", "float x = 1\nfloat x = 2", "    x = 1;\n    x = 2;\n", "    real_t x = 0;\n"},
        SectionCase{"DoubleIsReal", "double x = 0.5", "    x = 0.5;\n", "    real_t x = 0;\n"},
        SectionCase{"ImplicitReal", "x = 1\nx = 2", "    x = 1;\n    x = 2;\n", "    real_t x = 0;\n"},
        SectionCase{"ImplicitComplex", "w = z * 2", "    w = z * 2;\n", "    real2_t w = (real2_t)(0.0, 0.0);\n"},
        // A name read but never assigned is complex zero, declared once.
        SectionCase{"ReadNeverAssignedIsComplexZero", "q = y\nw = y + i", "    q = y;\n    w = y + i;\n",
                    "    real2_t y = (real2_t)(0.0, 0.0);\n    real2_t q = (real2_t)(0.0, 0.0);\n"
                    "    real2_t i = (real2_t)(0.0, 0.0);\n    real2_t w = (real2_t)(0.0, 0.0);\n"},
        SectionCase{"ImplicitUnknownIsReal", "q = y\ny = 1", "    q = y;\n    y = 1;\n",
                    "    real_t q = 0;\n    real_t y = 0;\n"},
        // All assignments decide an implicit variable's type: 0, then complex.
        SectionCase{"LaterComplexAssignmentDecides", "x = 0\nr = x * 2\nx = x^2 + c",
                    "    x = (real2_t)(0, 0.0);\n    r = x * 2;\n    x = cpow(x, (real2_t)(2, 0.0)) + c;\n",
                    "    real2_t x = (real2_t)(0.0, 0.0);\n    real2_t r = (real2_t)(0.0, 0.0);\n"},
        SectionCase{"OnlyRealAssignmentsStayReal", "x = 0\nx = x + 1.5", "    x = 0;\n    x = x + 1.5;\n",
                    "    real_t x = 0;\n"},
        // Integer variables divide as reals.
        SectionCase{"IntegerVariableDivides", "int n = 3\nx = n / 2", "    n = 3;\n    x = (real_t)(n) / 2;\n",
                    "    int n = 0;\n    real_t x = 0;\n"},
        SectionCase{"FixedNamesNeverDeclared", "z = 1\n#z = c\n#index = 2\nc = z", 
                    "    z = (real2_t)(1, 0.0);\n    z = c;\n    color_index = 2;\n    c = z;\n", ""},
        // Every spelling of a name is one variable, written as the entry first assigns it.
        SectionCase{"OneVariableInAnyCase", "if ZZ < 1\nZz = 0\nendif\nzz = zz + 1",
                    "    if (Zz < 1) {\n    Zz = 0;\n    }\n    Zz = Zz + 1;\n", "    real_t Zz = 0;\n"},
        SectionCase{"DeclaredSpellingWins", "Int N = 2\nn = n * 3\nx = N / 2",
                    "    N = 2;\n    N = N * 3;\n    x = (real_t)(N) / 2;\n", "    int N = 0;\n    real_t x = 0;\n"},
        SectionCase{"IntAndBool", "int n = 3\nbool b = 1\nx = n + b", "    n = 3;\n    b = 1;\n    x = n + b;\n",
                    "    int n = 0;\n    int b = 0;\n    real_t x = 0;\n"},

        // A real value of a complex variable is (value, 0), never splat into both parts.
        SectionCase{"ComplexDeclarationWidens", "complex w = 1\nw = 2", "    w = (real2_t)(1, 0.0);\n    w = (real2_t)(2, 0.0);\n",
                    "    real2_t w = (real2_t)(0.0, 0.0);\n"},
        // A variable first assigned in a branch or loop is visible after it,
        // and a declaration without a value is zero.
        SectionCase{"DeclaredOnceAtTheTop",
                    "if |z| > 1\ny = 2\nendif\nwhile y < 3\nfloat t\nt = t + 1\ny = y + t\nendwhile\nz = y",
                    "    if (dot(z, z) > 1) {\n    y = 2;\n    }\n"
                    "    { int _wg0 = 0;\n    while ((y < 3) && _wg0++ < MAX_FORMULA_LOOP_ITERS) {\n"
                    "    t = t + 1;\n    y = y + t;\n    }}\n    z = (real2_t)(y, 0.0);\n",
                    "    real_t y = 0;\n    real_t t = 0;\n"},
        // The generated function already has z_old; a typed declaration of it assigns.
        SectionCase{"TypedFixedNameAssigns", "complex z_old = #z\ncomplex z = 0", "    z_old = z;\n    z = (real2_t)(0, 0.0);\n", ""},
        // Several statements on one line, separated by commas outside parentheses.
        SectionCase{"CommaSeparated", "xx = real(z), yy = imag(z)", "    xx = (z).x;\n    yy = (z).y;\n",
                    "    real_t xx = 0;\n    real_t yy = 0;\n"},
        SectionCase{"CommaSeparatedDeclarations", "complex a = (0,0), complex b = (1, 2)",
                    "    a = (real2_t)(0, 0);\n    b = (real2_t)(1, 2);\n",
                    "    real2_t a = (real2_t)(0.0, 0.0);\n    real2_t b = (real2_t)(0.0, 0.0);\n"},
        SectionCase{"CommaSeparatedNoBlanks", "zs1=z,zs2=c,", "    zs1 = z;\n    zs2 = c;\n",
                    "    real2_t zs1 = (real2_t)(0.0, 0.0);\n    real2_t zs2 = (real2_t)(0.0, 0.0);\n"},
        SectionCase{"CommaInsideCallKept", "w = atan2(1, 2)", "    w = atan2((real_t)(1), (real_t)(2));\n",
                    "    real_t w = 0;\n"}));

// A statement that is none of the forms: text the translator did not take is
// refused, never dropped.
TEST(StatementTranslator, RefusesWhatNoFormTakes) {
    struct RefusalCase {
        const char* section;
        const char* message;
    };
    const RefusalCase cases[] = {
        {"else if x", "\"if\" after the end of an expression"},  // "else if" is no keyword
        {"if x = 1\nendif", "\"=\" after the end of an expression"},  // a condition never assigns
        {"float a b = 1", "\"b\" after the end of an expression"},
        {"float = 3", "\"=\" where a value belongs"},
        // Every closing keyword closes the innermost open block, of its own
        // kind: this "until" would otherwise close an "if" with an unguarded
        // loop of the program.
        {"if 1\nif 1\nuntil 0\nif 1\nendif", "\"until\" inside an open \"if\", which it cannot close"},
        {"until 0", "\"until\" without an open \"repeat\""},
        {"while 1\nendif", "\"endif\" inside an open \"while\", which it cannot close"},
        {"repeat\nendwhile", "\"endwhile\" inside an open \"repeat\", which it cannot close"},
        {"while 1\nif 1\nendwhile\nendif", "\"endwhile\" inside an open \"if\", which it cannot close"},
        {"if 1\nelse\nelse\nendif", "\"else\" inside an open \"else\", which it cannot close"},
        {"if 1\nelse\nelseif 0\nendif", "\"elseif\" inside an open \"else\", which it cannot close"},
        {"elseif 1", "\"elseif\" without an open \"if\""},
        {"else", "\"else\" without an open \"if\""},
        {"endif", "\"endif\" without an open \"if\""},
        {"endwhile", "\"endwhile\" without an open \"while\""},
        {"EndFunc", "\"endfunc\" without an open \"func\""},
        // Function blocks are cut out of a fractal formula's init alone, and
        // only with their parentheses.
        {"func noparen", "\"func\" that is no function header of a fractal formula's init"},
        {"func f(a)\nz = a\nendfunc", "\"func\" that is no function header of a fractal formula's init"},
        {"Float Func g(x)\nreturn x\nendfunc", "\"func\" that is no function header of a fractal formula's init"},
        // Blocks close within their section.
        {"while 1", "\"while\" without its \"endwhile\""},
        {"repeat\nif 1\nendif", "\"repeat\" without its \"until\""},
        {"if 1\nelse", "\"else\" without its \"endif\""},
        // Writes of read-only built-in variables.
        {"#numiter = -2000000000", "assignment to \"#numiter\", which is read-only"},
        {"while 1\n#numiter = 0\nendwhile", "assignment to \"#numiter\", which is read-only"},
        {"int #iter = 0", "assignment to \"#iter\", which is read-only"},
        {"while 1\n\"_wg0\" = 0\nendwhile", "the quoted text \"_wg0\" where a value belongs"},
        // Outside a function, a return would end the layer's function early.
        {"return 1", "\"return\" outside a user function"},
        {"while 1\nRETURN z\nendwhile", "\"return\" outside a user function"},
        {"z = 1\nreturn", "\"return\" outside a user function"},  // no variable named "return"
        {"return(z)", "\"return\" outside a user function"},
        {"if 1\nreturn\tz\nendif", "\"return\" outside a user function"},
    };
    for (const RefusalCase& c : cases) {
        TranslationContext context = fresh_context();
        try {
            translate_statements(context, c.section);
            ADD_FAILURE() << c.section;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.section;
        }
    }
}

TEST(StatementTranslator, RefusesSectionsBeyondTheirLimits) {
    std::string nested;
    for (size_t i = 0; i <= max_block_depth; ++i) nested += "if 1\n";
    std::string statements;
    for (size_t i = 0; i <= max_section_statements; ++i) statements += "x = 1\n";
    TranslationContext context = fresh_context();
    EXPECT_EQ(refusal([&] { translate_statements(context, nested); }), "blocks nested deeper than 64 levels");
    EXPECT_EQ(refusal([&] { translate_statements(context, statements); }), "section of more than 250 statements");

    // 300,000 continued lines of "1 +" join to 1.2 MB.
    std::string continued = "x = 1 + \\\n";
    for (int i = 0; i < 300000; ++i) continued += "1 + \\\n";
    EXPECT_EQ(refusal([&] { translate_statements(context, continued + "1"); }),
              "statement of more than 1 MiB, continuation lines joined");
}

// A call of a user function counts what the compiler works through once it
// has put the function's body in place of the call: its size, in statements
// and loops, against the section and the scene.
TEST(StatementTranslator, CallsCountTheSizeOfTheFunctionCalled) {
    TranslationContext context = fresh_context();
    register_user_function(context, "f", ExprType::Complex, {ExprType::Complex}, "");
    context.user_functions["f"].size = InlinedSize{10, 4};
    std::string calls;
    for (int i = 0; i < 22; ++i) calls += "z = f(z)\n";
    translate_statements(context, calls);  // 22 statements and 22 calls of 10: 242
    EXPECT_EQ(context.budget->statements, 242u);
    EXPECT_EQ(context.budget->loops, 88u);
    EXPECT_EQ(context.calls["f"], 22u);
    EXPECT_EQ(refusal([&] { translate_statements(context, calls + "z = f(z)"); }),
              "section of more than 250 statements");

    // 22 calls of 4 loops in each of three sections: 264 loops.
    TranslationContext looping = fresh_context();
    register_user_function(looping, "f", ExprType::Complex, {ExprType::Complex}, "");
    looping.user_functions["f"].size = InlinedSize{10, 4};
    translate_statements(looping, calls);
    translate_statements(looping, calls);
    EXPECT_EQ(refusal([&] { translate_statements(looping, calls); }),
              "the scene's formulas come to more than 256 loops");
}

// Nested calls multiply: h calls f ten times, f calls g ten times, and g
// holds a loop, so a call of h puts a hundred loops in place.
TEST(StatementTranslator, SizesOfUserFunctionsMultiplyThroughTheirCalls) {
    NameMap<FunctionBodySize> bodies;
    bodies["g"] = FunctionBodySize{InlinedSize{2, 1}, 1, {}};
    bodies["f"] = FunctionBodySize{InlinedSize{2, 0}, 1, {{"G", 10}}};
    bodies["h"] = FunctionBodySize{InlinedSize{2, 0}, 1, {{"f", 10}}};
    TranslationContext context = fresh_context();
    const NameMap<InlinedSize> sizes = inline_user_functions(context, bodies);
    EXPECT_EQ(sizes.at("g").statements, 2u);
    EXPECT_EQ(sizes.at("g").loops, 1u);
    EXPECT_EQ(sizes.at("f").statements, 2u + 10 * 2);
    EXPECT_EQ(sizes.at("f").loops, 10u);
    EXPECT_EQ(sizes.at("h").statements, 2u + 10 * 22);
    EXPECT_EQ(sizes.at("h").loops, 100u);
    // What the calls inside the bodies add: f's 20 and 10, h's 220 and 100.
    EXPECT_EQ(context.budget->statements, 240u);
    EXPECT_EQ(context.budget->loops, 110u);

    NameMap<FunctionBodySize> three_callers = bodies;  // 10 + 3 * 100 loops, each body within its section
    three_callers["h2"] = bodies["h"];
    three_callers["h3"] = bodies["h"];
    EXPECT_EQ(refusal([&] { inline_user_functions(fresh_context(), three_callers); }),
              "the scene's formulas come to more than 256 loops");
    bodies["h"].calls["f"] = 12;  // a body of 1 + 12 * 22 statements
    EXPECT_EQ(refusal([&] { inline_user_functions(fresh_context(), bodies); }),
              "section of more than 250 statements");
}

// Inside a user function "return" may stand before "(" or a tab, as before a
// blank; a bare "return" has no value to give.
TEST(StatementTranslator, ReturnFormsInAUserFunction) {
    UserFunction f;
    f.name = "f";
    f.return_type = "complex";
    f.params = {{"complex", "a"}, {"float", "t"}};
    const auto body = [&](const std::string& text) {
        TranslationContext context = fresh_context();
        declare_function_parameters(context, f);
        return translate_statements(context, text);
    };
    EXPECT_EQ(body("return(a*a)"), body("return (a*a)"));
    EXPECT_EQ(body("RETURN(a) * t"), body("return (a) * t"));
    EXPECT_EQ(body("return\tt"), body("return t"));
    EXPECT_EQ(body("return t"), "    return (real2_t)(t, 0.0);\n");
    EXPECT_EQ(refusal([&] { body("if t > 1\nreturn\nendif\nreturn a"); }), "\"return\" without a value");
}

// The body's own statements and loops, as its context counted them.
TEST(StatementTranslator, BodySizeOfAUserFunction) {
    TranslationContext context = fresh_context();
    register_user_function(context, "g", ExprType::Complex, {ExprType::Complex}, "");
    UserFunction f;
    f.name = "f";
    f.return_type = "complex";
    f.params = {{"complex", "x"}};
    declare_function_parameters(context, f);
    translate_statements(context, "while |x| < 1\nx = g(x) + g(x)\nendwhile\nreturn g(x)");
    const FunctionBodySize size = body_size(context);
    EXPECT_EQ(size.own.statements, 5u);  // the function and four statements
    EXPECT_EQ(size.own.loops, 1u);
    EXPECT_EQ(size.body_statements, 4u);
    EXPECT_EQ(size.calls.at("g"), 3u);
}

// The statements, loops and text of all contexts that share one budget (the
// layers of one scene) count together; trial translations give back what
// they took.
TEST(StatementTranslator, SceneLimitsHoldForAllContextsOfABudget) {
    const auto budget = std::make_shared<TranslationBudget>();
    std::string section;
    for (size_t i = 0; i < 250; ++i) section += "x = x + 1\n";
    for (int layer = 0; layer < 40; ++layer) {
        TranslationContext context = fresh_context();
        context.budget = budget;
        decide_variable_types(context, {section});
        translate_statements(context, section);
    }
    EXPECT_EQ(budget->statements, max_scene_statements);
    TranslationContext last = fresh_context();
    last.budget = budget;
    EXPECT_EQ(refusal([&] { translate_statements(last, "x = 1"); }), "the scene's formulas come to more than 10000 statements");

    // Four sections of 64 loops each.
    std::string loops;
    for (size_t i = 0; i < max_scene_loops / 4; ++i) loops += "while x < 1\nx = x + 1\nendwhile\n";
    TranslationContext looping = fresh_context();
    decide_variable_types(looping, {loops});
    for (int i = 0; i < 4; ++i) translate_statements(looping, loops);
    EXPECT_EQ(looping.budget->loops, max_scene_loops);
    EXPECT_EQ(refusal([&] { translate_statements(looping, "repeat\nuntil 1"); }), "the scene's formulas come to more than 256 loops");

    // Each statement below the limit of one expression (2^14 copies of y,
    // 160 KiB), two of them beyond the text of a scene.
    std::string term = "y";
    for (int i = 0; i < 14; ++i) term = "sqr(" + term + ")";
    TranslationContext texts = fresh_context();
    texts.var_types["y"] = ExprType::Real;
    translate_statements(texts, "x = " + term);
    EXPECT_EQ(refusal([&] { translate_statements(texts, "x = " + term); }), "the scene's formulas come to more than 256 KiB of program text");
}

// Built-in variables that a formula may change: the formula's value, the
// colour index, the solid flag; the sample's point only in a transform.
TEST(StatementTranslator, WritableBuiltins) {
    TranslationContext context = fresh_context();
    EXPECT_EQ(translate_statements(context, "#z = 1\n#index = 0.5\n#solid = true"),
              "    z = (real2_t)(1, 0.0);\n    color_index = 0.5;\n    _solid = 1;\n");
    EXPECT_EQ(refusal([&] { translate_statements(context, "#pixel = #pixel * 2"); }), "assignment to \"#pixel\", which is read-only");
    context.pixel_writable = true;
    EXPECT_EQ(translate_statements(context, "#pixel = #pixel * 2"), "    pixel = pixel * 2;\n");
}

TEST(StatementTranslator, GuardsCountPerContext) {
    TranslationContext first = fresh_context();
    translate_statements(first, "while 1\nendwhile");
    EXPECT_NE(translate_statements(first, "repeat\nuntil 1").find("_wg1"), std::string::npos);
    EXPECT_EQ(first.loop_guard_count, 2);
    TranslationContext second = fresh_context();
    EXPECT_NE(translate_statements(second, "repeat\nuntil 1").find("_wg0"), std::string::npos);
}

TEST(StatementTranslator, DeclarationsCarryOverSections) {
    TranslationContext context = fresh_context();
    EXPECT_EQ(translate_statements(context, "complex w = c"), "    w = c;\n");
    EXPECT_EQ(translate_statements(context, "w = 3"), "    w = (real2_t)(3, 0.0);\n");
    EXPECT_EQ(hoisted_declarations(context), "    real2_t w = (real2_t)(0.0, 0.0);\n");
}

// A bare name that is also a parameter, as the target of an assignment, is
// the formula's own variable from then on.
TEST(StatementTranslator, ParameterNameAsTargetIsAVariable) {
    TranslationContext context = init_translation_context({{"@power", {"2", ExprType::Real}}}, {});
    EXPECT_EQ(translate_statements(context, "z = z^power"), "    z = cpow(z, (real2_t)(2, 0.0));\n");
    EXPECT_EQ(translate_statements(context, "power = 3\nz = z^power"),
              "    power = 3;\n    z = cpow(z, (real2_t)(power, 0.0));\n");
    EXPECT_EQ(hoisted_declarations(context), "    real_t power = 0;\n");
    EXPECT_EQ(translate_statements(context, "z = z^@power"), "    z = cpow(z, (real2_t)(2, 0.0));\n");
}

TEST(StatementTranslator, ComplexFunctionReturnsWidenedReal) {
    UserFunction f;
    f.name = "f";
    f.return_type = "complex";
    f.params = {{"float", "a"}, {"complex", "b"}};
    TranslationContext context = fresh_context();
    declare_function_parameters(context, f);
    EXPECT_EQ(translate_statements(context, "return 1\nreturn a\nreturn b * a"),
              "    return (real2_t)(1, 0.0);\n    return (real2_t)(a, 0.0);\n    return b * a;\n");
    EXPECT_EQ(hoisted_declarations(context), "");

    f.return_type = "float";
    TranslationContext real_context = fresh_context();
    declare_function_parameters(real_context, f);
    EXPECT_EQ(translate_statements(real_context, "return a"), "    return a;\n");
}

TEST(StatementTranslator, RegistersUserFunctions) {
    UserFunction counter;
    counter.name = "count";
    counter.return_type = "int";
    UserFunction mix;
    mix.name = "mix";
    mix.return_type = "complex";
    mix.params = {{"complex", "a"}, {"float", "b"}};
    TranslationContext context = fresh_context();
    register_user_functions(context, {counter, mix}, "L2_");
    EXPECT_EQ(context.user_functions.at("count").return_type, ExprType::Real);
    EXPECT_EQ(context.user_functions.at("count").emitted_name, "L2_count");
    const UserFunctionInfo& info = context.user_functions.at("mix");
    EXPECT_EQ(info.return_type, ExprType::Complex);
    EXPECT_EQ(info.arg_types, (std::vector<ExprType>{ExprType::Complex, ExprType::Real}));
    EXPECT_EQ(translate_statements(context, "w = mix(1, 2)"), "    w = L2_mix((real2_t)(1, 0.0), 2);\n");

    register_user_function(context, "g", ExprType::Real, {}, "");
    EXPECT_EQ(context.user_functions.at("g").emitted_name, "g");
}

TEST(StatementTranslator, ColoringDeclaresItsVariablesInInit) {
    // The colouring assigns z_old, so z_old is its own variable.
    ColoringFormula coloring;
    coloring.params = {{"scale", "2"}, {"mode", "Fast"}};
    coloring.enums = {{"mode", {"Slow", "Fast"}}};
    coloring.init = "complex z_old = z\nsum = 0";
    coloring.loop = "if @mode == 1\nsum = sum + |z - z_old| * @scale\nlast = z\nendif\nz_old = z";
    coloring.final = "#index = sum / (1 + cabs(last))";
    const TranslatedColoring out = translate_coloring(coloring, "Colouring");
    EXPECT_EQ(out.init,
              "    real2_t z_old = (real2_t)(0.0, 0.0);\n    real_t sum = 0;\n    real2_t last = (real2_t)(0.0, 0.0);\n"
              "    z_old = z;\n    sum = 0;\n");
    EXPECT_EQ(out.variables, (std::vector<std::string>{"z_old", "sum", "last"}));
    EXPECT_EQ(out.loop,
              "    if (1 == 1) {\n    sum = sum + dot(z - z_old, z - z_old) * 2;\n    last = z;\n    }\n"
              "    z_old = z;\n");
    EXPECT_EQ(out.final, "    color_index = sum / (1 + length(last));\n");
}

TEST(StatementTranslator, ColoringThatOnlyReadsZOldUsesTheFormulas) {
    ColoringFormula coloring;
    coloring.loop = "d = |z - z_old|";
    const TranslatedColoring out = translate_coloring(coloring, "Colouring");
    EXPECT_EQ(out.loop, "    d = dot(z - z_old, z - z_old);\n");
    EXPECT_EQ(out.variables, (std::vector<std::string>{"d"}));
}

TEST(StatementTranslator, EmptyColoring) {
    const TranslatedColoring out = translate_coloring(ColoringFormula{}, "Empty");
    EXPECT_EQ(out.init, "");
    EXPECT_EQ(out.loop, "");
    EXPECT_EQ(out.final, "");
}

}  // namespace
