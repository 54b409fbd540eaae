// Translated expressions and statements run in the program that the composer
// writes for a layer, in single and double precision: the layer's init runs
// them and ends by setting z, whose value comes back through the colour of the
// layer (tests/compiler/layer_readout.h) and is compared with what the
// formula text means, worked out on the host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/kernel_composer.h"
#include "tests/compiler/layer_readout.h"

namespace {

using Complex = std::complex<double>;

// The layer's centre: pixel (8, 8), where c is the pixel itself.
const Complex c0(-0.4, 0.7);
// What every init below sets z to first.
const Complex z0(0.6, -0.3);
const std::string set_z0 = "z = (0.6, -0.3)\n";

// A layer around c0 whose init runs `init`. The loop keeps z and the bailout
// is false from the start, so the outside colouring sees z as init left it.
Layer layer_running(const std::string& init) {
    Layer layer;
    layer.center_re = c0.real();
    layer.center_im = c0.imag();
    layer.init = init;
    layer.loop = "z = z";
    layer.bailout = "|z| < -1";
    return layer;
}

// A complex value of the formula and what it should be.
struct Expected {
    std::string text;  // formula text of a value: an expression or a variable
    Complex value;
};

// Runs `layer` with its init extended by `z = text` for each expected value,
// and expects the real and imaginary parts of z at pixel (8, 8) within
// `tolerance` (times the value's size, when that exceeds 1).
void expect_values(int precision, const Layer& layer, const std::vector<Expected>& values, double tolerance) {
    for (const Expected& expected : values) {
        Layer reading = layer;
        reading.init += "\nz = " + expected.text;
        const double scale = std::max(1.0, std::abs(expected.value));
        const Readout parts[] = {{"real(#z)", 8 * scale}, {"imag(#z)", 8 * scale}};
        const double wanted[] = {expected.value.real(), expected.value.imag()};
        for (int k = 0; k < 2; ++k) {
            const Scene scene = readout_scene(reading, precision, parts[k]);
            expect_readout(at(render(scene, {0}), scene, 8, 8), parts[k], wanted[k], tolerance * scale,
                           expected.text);
        }
    }
}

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
    {"#numiter % 2 + |1|", [] { return Complex(0.0 + 1.0); }},  // no pass has run in init
    {"(z == z) + (z != c) + (z == 0.5)", [] { return Complex(2.0); }},
    {"(z < c) + 2 * (c < z) + 4 * (z == (0.6, -0.3))", [] { return Complex(2.0 + 4.0); }},
    {"!(1 > 2) + 2 * !z", [] { return Complex(1.0); }},
    {"real(c) + imag(z) * 1i + 2^-1", [] { return Complex(c0.real() + 0.5, z0.imag()); }},
};

class OnDevice : public ProbeDeviceTestWithParam<int> {
protected:
    int precision() const { return GetParam(); }
    double tolerance() const { return precision() == 1 ? 1e-12 : 2e-5; }
};

INSTANTIATE_TEST_SUITE_P(Precision, OnDevice, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 1 ? "Double" : "Single"; });

TEST_P(OnDevice, ExpressionsComputeWhatTheyMean) {
    std::vector<Expected> values;
    for (const ExpressionCase& c : expression_cases) values.push_back({c.text, c.expected()});
    expect_values(precision(), layer_running(set_z0), values, tolerance());
}

// On the negative real axis -z and conj(w) give an imaginary part of -0. The
// formula language has one zero: sqrt, a power of one half, log and atan2
// take the side of +0 there, as for -2 written with a plain 0.
TEST_P(OnDevice, AMinusZeroImaginaryPartIsTheZeroOfTheCut) {
    const Complex minus_two(-2, 0);
    std::vector<Expected> values;
    for (const std::string value : {"-z", "conj(w)"}) {
        values.push_back({"sqrt(" + value + ")", std::sqrt(minus_two)});
        values.push_back({"(" + value + ")^0.5", std::sqrt(minus_two)});
        values.push_back({"log(" + value + ")", std::log(minus_two)});
        values.push_back({"atan2(" + value + ")", Complex(std::arg(minus_two))});
    }
    expect_values(precision(), layer_running("z = (2, 0)\nw = (-2, 0)"), values, tolerance());
}

// Loops that never end by themselves stop after 10000 passes, the guard that
// the composer defines for every formula loop.
TEST_P(OnDevice, LoopsStopAtTheirGuard) {
    const Layer layer = layer_running(
        "n = 0, m = 0, k = 0\n"
        "while true\n  n = n + 1\nendwhile\n"
        "repeat\n  m = m + 1\nuntil false\n"
        "repeat\n  k = k + 1\nuntil k >= 5\n"
        "While k < 0\n  k = 100\nEndWhile");
    expect_values(precision(), layer, {{"n + 1i * k", Complex(10000, 5)}, {"m", Complex(10000)}}, 1e-5);
}

TEST_P(OnDevice, IfChainsOnAnEnumeratedParameter) {
    for (const char* mode : {"Square", "Cube", "Other"}) {
        Layer layer = layer_running(
            "if @mode == 0 ; square\n  r = 1\n"
            "ELSEIF (mode == 1)\n  r = 2\n"
            "Else\n  r = 3\n  if r > 2\n    r = r * 10\n  endif\nENDIF");
        layer.params = {{"mode", mode}};
        layer.enums = {{"mode", {"Square", "Cube", "Other"}}};
        const double expected = std::string(mode) == "Square" ? 1 : std::string(mode) == "Cube" ? 2 : 30;
        expect_values(precision(), layer, {{"r", Complex(expected)}}, 1e-6);
    }
}

// Each statement-level mend, run: widened reals, hoisted declarations, a
// parameter name as a variable, comma-separated statements.
TEST_P(OnDevice, StatementsComputeWhatTheyMean) {
    Layer layer = layer_running(
        "complex w = 1\n"
        "y = @start\n"
        "v = (0, 2), v = 1\n"
        "if |y| > 0\n  inner = 5\n  float zero\nendif\n"
        "after = inner + zero\n"
        "power = 2\n"
        "q = (2, 0)^power\n"
        "xx = real(c), yy = imag(c)\n"
        "s = xx * \\\n  yy");
    layer.params = {{"start", "1/0"}, {"power", "3"}};
    expect_values(precision(), layer,
                  {{"w", Complex(1)},
                   {"y", Complex(1)},
                   {"v", Complex(1)},
                   {"after", Complex(5)},
                   {"q", Complex(4)},
                   {"s", Complex(c0.real() * c0.imag())}},
                  tolerance());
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

// Calls of user functions that hold loops, nested, within the limits that
// count each call with the function's body: g(x) runs two passes of
// x * 0.5 + 0.1, which give 0.25 x + 0.15, and f(x) = g(g(x)) gives
// 0.0625 x + 0.1875.
TEST_P(OnDevice, UserFunctionsWithLoopsCalledFromSeveralPlaces) {
    UserFunction g;
    g.name = "g";
    g.return_type = "complex";
    g.params = {{"complex", "x"}};
    g.body = "int i = 0\nwhile i < 2\n  x = x * 0.5 + 0.1\n  i = i + 1\nendwhile\nreturn x\n";
    UserFunction f = g;
    f.name = "f";
    f.body = "return g(g(x))\n";
    Layer layer = layer_running(set_z0 + "w = f(z) + g(c)\nv = f(f(1))");
    layer.user_functions = {g, f};
    expect_values(precision(), layer,
                  {{"w", 0.0625 * z0 + 0.1875 + 0.25 * c0 + 0.15}, {"v", Complex(0.0625 * 0.25 + 0.1875)}},
                  tolerance());
}

// Broken formula text that the translator does not refuse (it holds nothing
// the formula language has no use for) fails in the OpenCL build of the
// composed program.
TEST_P(OnDevice, BrokenTextFailsInTheBuild) {
    const char* broken[] = {"z = z +", "z = sin(", "z = z ^", "z = |", "float r = 0\nr = z"};
    for (const char* text : broken) {
        Scene scene;
        scene.precision = precision();
        scene.layers = {layer_running(text)};
        std::string source;
        ASSERT_NO_THROW(source = compose_kernel_source(scene)) << text;
        try {
            build_scene(scene);
            ADD_FAILURE() << text << ": the program built\n" << source;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("OpenCL build failed", 0), 0u) << text << ": " << e.what();
        }
    }
}

}  // namespace
