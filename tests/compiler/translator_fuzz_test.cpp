// Bounded, deterministic fuzzing of the tokenizer, the expression parser and
// the statement translator with random and mutated formula text: every input
// yields text (which may fail in the OpenCL build) or a refusal naming the
// formula, never a crash, a hang or another exception; and no expression's
// text holds anything the formula language has no use for. Runs under
// AddressSanitizer in the sanitizer build.

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/expression_translator.h"
#include "compiler/statement_translator.h"
#include "compiler/tokenizer.h"

namespace {

const std::vector<std::string> seeds = {
    "z = z^2 + #pixel",
    "z = z - r * (z^@power - 1) / (@power * z^(@power - 1))",
    "if (|#z - z_old| < 0.5) || (@showdivangle == TRUE) ; comment",
    "xx = real(z1), yy = imag(z1)",
    "complex a = (0,0), complex b = (0,0)",
    "ang_now = @omega1*@t^(-k+2) * atan2(z1*exp(flip(@d_phi*#pi))+@shift) / #PI",
    "z1 = sin(xx)-sin(xx*xx)/2+sin(xx*xx*xx)/6 \\",
    "while |z| < 4 && !(iter > 3)",
    "repeat",
    "until z == (1, 2i)",
    "elseif @mode != 2",
    "return foo(1, z) % 2",
    "float x = 1.5e-3, int n = 3, bool b = true",
    "#index = 0.01 * #numiter / 2.56",
    "w = fn1(z) + @fn2(3i) - cabs(sqr(z))",
    "endwhile",
    "else",
    "endif",
};

const std::string alphabet =
    "zZcx1234567890.eEi+-*/%^=<>!&|(),;@#_ \t\\\"'$[]{}abcdefghijklmnopqrstuvwxyz\x01\xff";

class Fuzzer {
public:
    explicit Fuzzer(uint32_t seed) : random_(seed) {}

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    std::string random_text(size_t max_length) {
        std::string text;
        const size_t length = below(max_length + 1);
        for (size_t i = 0; i < length; ++i) text += alphabet[below(alphabet.size())];
        return text;
    }

    // A seed line with a few characters inserted, deleted or replaced, or
    // spliced with another seed.
    std::string mutated_seed() {
        std::string text = seeds[below(seeds.size())];
        const size_t edits = 1 + below(4);
        for (size_t e = 0; e < edits; ++e) {
            const size_t at = below(text.size() + 1);
            switch (below(4)) {
                case 0:
                    text.insert(at, 1, alphabet[below(alphabet.size())]);
                    break;
                case 1:
                    if (at < text.size()) text.erase(at, 1);
                    break;
                case 2:
                    if (at < text.size()) text[at] = alphabet[below(alphabet.size())];
                    break;
                default: {
                    const std::string& other = seeds[below(seeds.size())];
                    text = text.substr(0, at) + other.substr(below(other.size()));
                }
            }
        }
        return text;
    }

    std::string any_line() { return below(3) == 0 ? random_text(40) : mutated_seed(); }

private:
    std::mt19937 random_;
};

// Runs `translate`; a refusal must name the formula and carry a reason.
template <typename Translate>
bool translated_or_refused(Translate translate, const std::string& text) {
    try {
        translate();
        return true;
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("formula \"Fuzz\": ", 0), 0u) << message << "\n" << text;
        EXPECT_GT(message.size(), 16u) << text;
        return false;
    }
}

// Expression code holds identifiers, numbers, operators and parentheses only:
// no braces, statement ends, comments, strings, directives or reserved names.
void expect_only_expression_text(const std::string& code, const std::string& text) {
    for (const char* forbidden : {"{", "}", ";", "\"", "'", "\\", "#", "@", "__", "/*", "//", "[", "]"}) {
        EXPECT_EQ(code.find(forbidden), std::string::npos) << forbidden << " in " << code << "\nfrom " << text;
    }
}

TranslationContext fuzz_context() {
    std::map<std::string, ParamSubstitution> params{{"@power", {"3", ExprType::Real}},
                                                    {"@shift", {"(real2_t)((real_t)1, (real_t)2)", ExprType::Complex}}};
    params["@t"] = {"2 /* x */", ExprType::Real, false};
    TranslationContext context = init_translation_context(params, {{"fn1", "sin"}, {"fn2", "nosuch"}});
    register_user_function(context, "foo", ExprType::Complex, {ExprType::Real, ExprType::Complex}, "L0_foo");
    context.formula_name = "Fuzz";
    return context;
}

TEST(TranslatorFuzz, TokenizerEndsEveryListWithOneEnd) {
    Fuzzer fuzzer(20261212);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = fuzzer.any_line();
        const std::vector<Token> tokens = tokenize_expression(text);
        ASSERT_FALSE(tokens.empty()) << text;
        EXPECT_EQ(tokens.back().kind, TokenKind::End) << text;
        EXPECT_EQ(tokens.back().text, "") << text;
        for (size_t t = 0; t + 1 < tokens.size(); ++t) {
            ASSERT_NE(tokens[t].kind, TokenKind::End) << text;
            ASSERT_FALSE(tokens[t].text.empty()) << text;
        }
    }
}

TEST(TranslatorFuzz, ExpressionsYieldExpressionTextOrARefusal) {
    Fuzzer fuzzer(42);
    TranslationContext context = fuzz_context();
    int translated = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = fuzzer.any_line();
        TranslatedExpr statement;
        if (translated_or_refused([&] { statement = translate_assignment(context, text); }, text)) {
            EXPECT_LT(context.cursor, context.tokens.size()) << text;
            expect_only_expression_text(statement.code, text);
        }
        TranslatedExpr condition;
        if (!translated_or_refused([&] { condition = translate_condition(context, text); }, text)) continue;
        ++translated;
        EXPECT_LT(context.cursor, context.tokens.size()) << text;
        expect_only_expression_text(condition.code, text);
        // The translation of a text depends on nothing but the context's state.
        TranslationContext again = fuzz_context();
        again.var_types = context.var_types;
        again.declared = context.declared;
        again.hoisted = context.hoisted;
        EXPECT_EQ(translate_condition(again, text).code, condition.code) << text;
    }
    // Many lines are statements rather than expressions, or mutated beyond
    // formula text; enough are still translated to exercise the emission.
    EXPECT_GT(translated, 250);
}

TEST(TranslatorFuzz, SectionsAlwaysYieldLines) {
    Fuzzer fuzzer(7);
    for (int i = 0; i < 600; ++i) {
        std::string section;
        const size_t lines = 1 + fuzzer.below(12);
        for (size_t l = 0; l < lines; ++l) section += fuzzer.any_line() + (fuzzer.below(5) == 0 ? "\r\n" : "\n");
        TranslationContext context = fuzz_context();
        std::string out;
        if (!translated_or_refused([&] { out = translate_statements(context, section); }, section)) continue;
        const std::string declarations = hoisted_declarations(context);
        // Every emitted line is indented and complete.
        for (const std::string& text : {out, declarations}) {
            if (text.empty()) continue;
            EXPECT_EQ(text.back(), '\n') << section;
            EXPECT_EQ(text.compare(0, 4, "    "), 0) << section;
        }
        ColoringFormula coloring;
        coloring.init = section;
        coloring.loop = fuzzer.any_line();
        coloring.final = fuzzer.any_line();
        coloring.params = {{"mode", fuzzer.random_text(6)}, {"p", fuzzer.random_text(8)}};
        coloring.enums = {{"mode", {"A", "B"}}};
        translated_or_refused([&] { translate_coloring(coloring, "Fuzz"); }, coloring.init);
    }
}

}  // namespace
