// Whole formulas, read by the formula parser, translated and built on the
// device in both precisions: the real formula files of others, and formulas of
// our own in the style of public collections whose values are checked against
// the same iteration on the host.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/kernel_composer.h"
#include "scene/entry_split.h"
#include "scene/formula_parser.h"
#include "tests/compiler/translator_probe.h"

namespace {

using Complex = std::complex<double>;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string entry_body(const std::string& text, const std::string& name) {
    for (const FormulaEntry& entry : split_entries(text)) {
        if (entry.name == name) return entry.body;
    }
    throw std::runtime_error("no entry " + name);
}

const std::string corpus = LUMARIN_SOURCE_DIR "/../shared/corpus/";

// What a layer probe leaves: the final z, the iteration count and the colour index.
struct LayerResult {
    Complex z;
    int iter = 0;
    double color_index = 0;
};

LayerResult run_layer(int precision, const Layer& layer) {
    const std::vector<double> v = run_translated_probe(precision, layer_probe_functions(layer), layer_probe_body(layer),
                                                       {"z.x", "z.y", "iter", "color_index"});
    return {Complex(v[0], v[1]), static_cast<int>(v[2]), v[3]};
}

// Builds the program that the composer writes for a scene of this one layer;
// an empty text when it builds, else the build log.
std::string build_error(int precision, const Layer& layer) {
    Scene scene;
    scene.precision = precision;
    scene.layers = {layer};
    try {
        build_probe_program(compose_kernel_source(scene), precision);
        return "";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

// Runs an iteration on the host the way the probe does: the body, then the
// bailout test, at most maxiter (100) times.
template <typename Body, typename Bailout>
LayerResult iterate_on_host(Complex z, Body body, Bailout bailout) {
    LayerResult result;
    do {
        z = body(z);
        ++result.iter;
    } while (result.iter < 100 && bailout(z));
    result.z = z;
    return result;
}

class Formulas : public testing::TestWithParam<int> {
protected:
    int precision() const { return GetParam(); }
    double tolerance() const { return precision() == 1 ? 1e-9 : 1e-4; }
};

INSTANTIATE_TEST_SUITE_P(Precision, Formulas, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 1 ? "Double" : "Single"; });

// Every variant of the corpus fractal formula builds; the level 2 variants for
// z^3 - 1 compute what the formula says, step for step.
TEST_P(Formulas, CorpusFractalFormula) {
    const std::string body = entry_body(read_file(corpus + "gnj-pub-ntfl.ufm"), "ntfl-trad-canonical-zpowerk");
    for (const char* method : {"ntfl-A", "ntfl-B"}) {
        for (const char* level : {"G=level 2", "H=level 3"}) {
            for (const char* kmode : {"z^3-1", "z^4-1", "z^k-1"}) {
                Layer layer;
                layer.params = {{"method", method},    {"level", level},          {"kmode", kmode},
                                {"power", "3/0"},      {"nova_pixel", "0/0"},     {"nova_fixed", "0/0"},
                                {"z0_pixel", "1/0"},   {"z0_fixed", "0/0"},       {"bailout", "1.0e+20"},
                                {"epsilon", "1.0e-9"}};
                parse_fractal_formula(body, layer);
                const std::string what = std::string(method) + ", " + level + ", " + kmode;
                LayerResult device;
                ASSERT_NO_THROW(device = run_layer(precision(), layer))
                    << what << "\ninit:\n" << layer.init << "\nloop:\n" << layer.loop;
                if (std::string(level) != "G=level 2" || std::string(kmode) != "z^3-1") continue;

                const bool method_a = std::string(method) == "ntfl-A";
                Complex z_old;
                const LayerResult host = iterate_on_host(
                    Complex(probe_c_re, probe_c_im),
                    [&](Complex z) {
                        z_old = z;
                        const Complex sq = z * z;
                        const Complex alpha = z * sq - 1.0;
                        const Complex beta = 3.0 * sq;
                        const Complex gamma = 6.0 * alpha * z;
                        return method_a ? z - alpha * beta / (beta * beta - gamma) : z - beta * (z * beta - alpha) / gamma;
                    },
                    [&](Complex z) { return std::norm(z - z_old) > 1e-9 && std::norm(z) < 1e20; });
                EXPECT_LT(std::abs(device.z - host.z), 1e-4) << what << ": " << device.z << " " << host.z;
                EXPECT_NEAR(device.iter, host.iter, precision() == 1 ? 1 : 3) << what;
            }
        }
    }
}

// The corpus colouring builds as published, for a transformation type taken
// from the first branch of its chains and one from the last.
TEST_P(Formulas, CorpusColoring) {
    const std::string body = entry_body(read_file(corpus + "gnj-pub-basic.ucl"), "gnj-angle-basic-01");
    for (const char* transtype : {"0", "11"}) {
        Layer layer;
        layer.init = "z = 0";
        layer.loop = "z = z^2 + #pixel";
        layer.bailout = "|z| < 4";
        ColoringFormula& coloring = layer.outside;
        coloring.params = {{"angletype", "sin(angle)+1"}, {"showdivangle", "TRUE"}, {"offset0", "1.0"},
                           {"offset1", "1.0"},            {"new_norm", "FALSE"},    {"colors", "256.0"},
                           {"omega1", "1.0"},             {"t", "1.0"},             {"d_phi", "0.0"},
                           {"shift", "0/0"},              {"transtype", transtype}, {"par1", "1/0"},
                           {"par2", "0/0"},               {"par3", "0/0"},          {"bailout", "1.0e+6"},
                           {"epsilon", "1e-6"}};
        coloring.funcs = {{"transform", "log"}, {"trans", "log"}};
        parse_coloring_formula(body, coloring);
        EXPECT_EQ(build_error(precision(), layer), "") << transtype << "\n" << coloring.loop;
    }
}

// Formulas of our own in the style of public collections.
const char* const own_formulas = R"(
lm-newton-relaxed {
; Newton's method for z^power = 1, relaxed
init:
  z = pixel, complex r = @relax
  float delta = 1
loop:
  zold = z
  z = z - r * (z^@power - 1) / \
      (@power * z^(@power - 1))
  delta = |z - zold|
bailout:
  delta > @tolerance
default:
  param power
    default = (3,0)
  endparam
  param tolerance
    default = 1e-8
  endparam
}

lm-variants {
init:
  z = 0, count = 0
loop:
  if @variant == 0 ; plain
    z = z^2 + pixel + @offset
  elseif @variant == 1
    z = z^3 + pixel + @offset
  ElseIf @variant == 2
    z = -z^2 + pixel + @offset
  else
    z = sqr(z) + #pixel + @offset
  endif
  count = count + 1
bailout:
  |z| <= @bailout && count < 50
default:
  param variant
    enum = "Square" "Cube" "Negative" "Sqr"
    default = 0
  endparam
}

lm-julia-switch {
init:
  if @mode == "Julia"
    complex k = @seed
  else
    complex k = #pixel
  endif
  z = #pixel
  complex func twice(complex v, float s)
    if s > 0.5
      w = v * s
      return w
    endif
    return 1
  endfunc
loop:
  z = twice(z, 1)^2 + k, parity = #numiter % 2
bailout:
  |z| < 4 && parity >= 0
default:
  param mode
    enum = "Mandelbrot" "Julia"
  endparam
}
)";

void expect_same(const LayerResult& device, const LayerResult& host, double tolerance, const std::string& what) {
    EXPECT_EQ(device.iter, host.iter) << what;
    EXPECT_NEAR(device.z.real(), host.z.real(), tolerance * std::max(1.0, std::abs(host.z))) << what;
    EXPECT_NEAR(device.z.imag(), host.z.imag(), tolerance * std::max(1.0, std::abs(host.z))) << what;
}

TEST_P(Formulas, OwnNewtonFormula) {
    const Complex c(probe_c_re, probe_c_im);
    for (const char* relax : {"1/0", "0.9/0.1"}) {
        Layer layer;
        layer.params = {{"power", "3/0"}, {"relax", relax}, {"tolerance", "1e-8"}};
        parse_fractal_formula(entry_body(own_formulas, "lm-newton-relaxed"), layer);
        const Complex r = std::string(relax) == "1/0" ? Complex(1, 0) : Complex(0.9, 0.1);
        // delta starts at 1, and is |z - zold| after each step.
        double delta = 1;
        const LayerResult host = iterate_on_host(
            c,
            [&](Complex z) {
                const Complex next = z - r * (std::pow(z, 3.0) - 1.0) / (3.0 * std::pow(z, 2.0));
                delta = std::norm(next - z);
                return next;
            },
            [&](Complex) { return delta > 1e-8; });
        const LayerResult device = run_layer(precision(), layer);
        EXPECT_LT(std::abs(device.z - host.z), 1e-4) << relax;
        EXPECT_NEAR(device.iter, host.iter, precision() == 1 ? 0 : 2) << relax;
    }
}

TEST_P(Formulas, OwnIfChainFormula) {
    const Complex pixel(probe_c_re, probe_c_im);
    const Complex offset(1.4, 0.3);  // pixel + offset = 1 + i escapes within three steps
    const std::vector<std::pair<const char*, Complex (*)(Complex)>> variants = {
        {"Square", [](Complex z) { return z * z; }},
        {"Cube", [](Complex z) { return z * z * z; }},
        {"Negative", [](Complex z) { return -(z * z); }},
        {"Sqr", [](Complex z) { return z * z; }},
    };
    for (const auto& variant : variants) {
        Layer layer;
        layer.params = {{"variant", variant.first}, {"offset", "1.4/0.3"}, {"bailout", "4"}};
        parse_fractal_formula(entry_body(own_formulas, "lm-variants"), layer);
        const LayerResult host = iterate_on_host(
            Complex(0, 0), [&](Complex z) { return variant.second(z) + pixel + offset; },
            [](Complex z) { return std::norm(z) <= 4; });
        expect_same(run_layer(precision(), layer), host, tolerance(), variant.first);
    }
}

TEST_P(Formulas, OwnFormulaWithStaticConditionAndFunction) {
    Layer julia;
    julia.params = {{"mode", "Julia"}, {"seed", "1/1"}};
    parse_fractal_formula(entry_body(own_formulas, "lm-julia-switch"), julia);
    ASSERT_EQ(julia.user_functions.size(), 1u);
    const Complex seed(1, 1);
    const LayerResult host = iterate_on_host(
        Complex(probe_c_re, probe_c_im), [&](Complex z) { return z * z + seed; },
        [](Complex z) { return std::abs(z) < 2; });
    expect_same(run_layer(precision(), julia), host, tolerance(), "Julia");

    Layer mandelbrot;
    mandelbrot.params = {{"mode", "Mandelbrot"}};
    parse_fractal_formula(entry_body(own_formulas, "lm-julia-switch"), mandelbrot);
    EXPECT_EQ(build_error(precision(), mandelbrot), "");
}

}  // namespace
