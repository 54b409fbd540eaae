// Translated expressions and statements computed on the device, compared with
// the same maths on the host, in single and double precision; a formula's own
// function run in the program that the composer writes for its layer.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/compiler/layer_readout.h"
#include "tests/compiler/translator_probe.h"

namespace {

using Complex = std::complex<double>;

const Complex z0(probe_z_re, probe_z_im);
const Complex c0(probe_c_re, probe_c_im);

struct ExpressionCase {
    const char* text;
    std::function<Complex()> expected;
};

const double pi = 3.14159265358979323846;

const std::vector<ExpressionCase> expression_cases = {
    {"z^2 + c", [] { return z0 * z0 + c0; }},
    {"-z^2", [] { return -(z0 * z0); }},
    {"-2^2", [] { return Complex(-4.0); }},
    {"2 / z", [] { return 2.0 / z0; }},
    {"(z + c) / (z - c)", [] { return (z0 + c0) / (z0 - c0); }},
    {"z * c - 1", [] { return z0 * c0 - 1.0; }},
    {"|z|", [] { return Complex(std::norm(z0)); }},
    {"cabs(z - c)", [] { return Complex(std::abs(z0 - c0)); }},
    {"sqrt(z) + exp(c)", [] { return std::sqrt(z0) + std::exp(c0); }},
    {"log(z) * sin(c)", [] { return std::log(z0) * std::sin(c0); }},
    {"cos(z) - tanh(c)", [] { return std::cos(z0) - std::tanh(c0); }},
    {"z^c", [] { return std::pow(z0, c0); }},
    {"z^2.5 + 3i", [] { return std::pow(z0, 2.5) + Complex(0, 3); }},
    {"conj(z) * flip(c)", [] { return std::conj(z0) * Complex(c0.imag(), c0.real()); }},
    {"recip(z) + sqr(c)", [] { return 1.0 / z0 + c0 * c0; }},
    {"atan2(z) / #pi", [] { return Complex(std::arg(z0) / pi); }},
    {"sin(2) + abs(-3)", [] { return Complex(std::sin(2.0) + 3.0); }},
    {"#numiter % 2 + |1|", [] { return Complex(1.0 + 1.0); }},
    {"(z == z) + (z != c) + (z == 0.5)", [] { return Complex(2.0); }},
    {"(z < c) + 2 * (c < z) + 4 * (z == (0.6, -0.3))", [] { return Complex(2.0 + 4.0); }},
    {"!(1 > 2) + 2 * !z", [] { return Complex(1.0); }},
    {"real(c) + imag(z) * 1i + 2^-1", [] { return Complex(c0.real() + 0.5, z0.imag()); }},
};

class OnDevice : public testing::TestWithParam<int> {
protected:
    int precision() const { return GetParam(); }
    double tolerance() const { return precision() == 1 ? 1e-12 : 2e-5; }
};

INSTANTIATE_TEST_SUITE_P(Precision, OnDevice, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 1 ? "Double" : "Single"; });

TEST_P(OnDevice, ExpressionsComputeWhatTheyMean) {
    std::string body;
    std::vector<std::string> outputs;
    for (size_t i = 0; i < expression_cases.size(); ++i) {
        TranslationContext context = init_translation_context({}, {});
        const TranslatedExpr expr = translate_assignment(context, expression_cases[i].text);
        const std::string name = "_e" + std::to_string(i);
        if (expr.type == ExprType::Complex) {
            body += "    real2_t " + name + " = " + expr.code + ";\n";
            outputs.push_back(name + ".x");
            outputs.push_back(name + ".y");
        } else {
            body += "    real_t " + name + " = " + expr.code + ";\n";
            outputs.push_back(name);
            outputs.push_back("0");
        }
    }
    const std::vector<double> values = run_translated_probe(precision(), body, outputs);
    for (size_t i = 0; i < expression_cases.size(); ++i) {
        const Complex expected = expression_cases[i].expected();
        const double scale = std::max(1.0, std::abs(expected));
        EXPECT_NEAR(values[2 * i], expected.real(), tolerance() * scale) << expression_cases[i].text;
        EXPECT_NEAR(values[2 * i + 1], expected.imag(), tolerance() * scale) << expression_cases[i].text;
    }
}

// Runs one section with a fresh context and returns the listed outputs.
std::vector<double> run_section(int precision, TranslationContext& context, const std::string& section,
                                const std::vector<std::string>& outputs) {
    const std::string statements = translate_statements(context, section);
    return run_translated_probe(precision, hoisted_declarations(context) + statements, outputs);
}

TEST_P(OnDevice, LoopsStopAtTheirGuard) {
    TranslationContext context = init_translation_context({}, {});
    const std::vector<double> values = run_section(precision(), context,
                                                   "n = 0, m = 0, k = 0\n"
                                                   "while true\n  n = n + 1\nendwhile\n"
                                                   "repeat\n  m = m + 1\nuntil false\n"
                                                   "repeat\n  k = k + 1\nuntil k >= 5\n"
                                                   "While k < 0\n  k = 100\nEndWhile",
                                                   {"n", "m", "k"});
    EXPECT_EQ(values, (std::vector<double>{10000, 10000, 5}));
}

TEST_P(OnDevice, IfChainsOnAnEnumeratedParameter) {
    for (const char* mode : {"Square", "Cube", "Other"}) {
        ColoringFormula setting;
        const ParamMap params = build_param_substitutions({{"mode", mode}}, {{"mode", {"Square", "Cube", "Other"}}});
        TranslationContext context = init_translation_context(params, {});
        const std::vector<double> values = run_section(precision(), context,
                                                       "if @mode == 0 ; square\n  r = 1\n"
                                                       "ELSEIF (mode == 1)\n  r = 2\n"
                                                       "Else\n  r = 3\n  if r > 2\n    r = r * 10\n  endif\nENDIF",
                                                       {"r"});
        const double expected = std::string(mode) == "Square" ? 1 : std::string(mode) == "Cube" ? 2 : 30;
        EXPECT_EQ(values[0], expected) << mode;
    }
}

// Each statement-level mend, run: widened reals, hoisted declarations, a
// parameter name as a variable, comma-separated statements.
TEST_P(OnDevice, StatementsComputeWhatTheyMean) {
    const ParamMap params = build_param_substitutions({{"start", "1/0"}, {"power", "3"}}, {});
    TranslationContext context = init_translation_context(params, {});
    const std::vector<double> values = run_section(precision(), context,
                                                   "complex w = 1\n"
                                                   "z = @start\n"
                                                   "v = (0, 2), v = 1\n"
                                                   "if |z| > 0\n  inner = 5\n  float zero\nendif\n"
                                                   "after = inner + zero\n"
                                                   "power = 2\n"
                                                   "q = (2, 0)^power\n"
                                                   "xx = real(c), yy = imag(c)\n"
                                                   "s = xx * \\\n  yy",
                                                   {"w.x", "w.y", "z.x", "z.y", "v.x", "v.y", "after", "q.x", "q.y",
                                                    "s"});
    const std::vector<double> expected = {1, 0, 1, 0, 1, 0, 5, 4, 0, probe_c_re * probe_c_im};
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(values[i], expected[i], tolerance() * 10) << i;
}

// A real returned from a complex function is widened: f(3) returns b = 6,
// f(0) the literal 1. The layer's z is f(3 · real(#pixel)): f(3) at pixel
// (12, 8), whose point is 1, and f(0) at pixel (8, 8), whose point is 0.
TEST_P(OnDevice, ComplexFunctionReturnsWidenedReal) {
    Layer layer;
    UserFunction f;
    f.name = "f";
    f.return_type = "complex";
    f.params = {{"float", "a"}};
    f.body = "if a > 1\n  b = a * 2\n  return b\nendif\nreturn 1\n";
    layer.user_functions = {f};
    layer.init = "z = f(3 * real(#pixel))";
    layer.loop = "z = z";
    layer.bailout = "|z| < -1";  // false: every pixel keeps z after one pass
    struct Case {
        const char* value;
        double of_f3, of_f0;
    };
    const Case cases[] = {{"real(#z)", 6, 1}, {"imag(#z)", 0, 0}};
    for (const Case& c : cases) {
        const Readout readout{c.value, 8};
        const Scene scene = readout_scene(layer, precision(), readout);
        const std::vector<Rgba> accum = render(scene, {0});
        expect_readout(at(accum, scene, 12, 8), readout, c.of_f3, 0, "f(3)");
        expect_readout(at(accum, scene, 8, 8), readout, c.of_f0, 0, "f(0)");
    }
}

// Broken formula text that the translator does not refuse (it holds nothing
// the formula language has no use for) fails in the OpenCL build.
TEST_P(OnDevice, BrokenTextFailsInTheBuild) {
    const char* broken[] = {"z = z +", "z = sin(", "z = z ^", "z = |", "float r = 0\nr = z"};
    for (const char* text : broken) {
        TranslationContext context = init_translation_context({}, {});
        std::string body;
        ASSERT_NO_THROW(body = hoisted_declarations(context) + translate_statements(context, text)) << text;
        EXPECT_THROW(run_translated_probe(precision(), body, {"z.x"}), std::runtime_error) << text << "\n" << body;
    }
}

}  // namespace
