// Whole formulas, read by the formula parser and run in the program that the
// composer writes for them, in both precisions: the real formula files of
// others, and formulas of our own in the style of public collections. Values
// at chosen pixels are read back through the colours of the layer and checked
// against the same iteration on the host.

#include <gtest/gtest.h>

#include <complex>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scene/entry_split.h"
#include "scene/formula_parser.h"
#include "tests/compiler/layer_readout.h"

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

// The point of pixel (8, 8), the centre of every layer below unless it says otherwise.
const Complex centre(-0.4, 0.7);

// A layer around `centre` that iterates at most 100 times.
Layer layer_at_centre() {
    Layer layer;
    layer.center_re = centre.real();
    layer.center_im = centre.imag();
    layer.maxiter = 100;
    return layer;
}

// What an iteration leaves at one point: the last z and the number of passes.
struct Orbit {
    Complex z;
    int iter = 0;
};

// Runs an iteration on the host as a layer runs it: the body, then the
// bailout test, until the test fails or maxiter passes are done.
template <typename Body, typename Bailout>
Orbit iterate_on_host(Complex z, int maxiter, Body body, Bailout bailout) {
    Orbit orbit;
    do {
        z = body(z);
        ++orbit.iter;
    } while (orbit.iter < maxiter && bailout(z));
    orbit.z = z;
    return orbit;
}

using Pixels = std::vector<std::pair<int, int>>;

// How closely the device must follow the host: z within `z` (a value within
// ±`z_range`), the iteration count within `iter`.
struct Tolerance {
    double z_range;
    double z;
    int iter;
};

// Expects the layer to leave at each pixel what `host` computes for the
// pixel's point: black where the orbit stays inside (it runs the layer's
// maxiter passes), else its z and its iteration count.
void expect_as_on_host(int precision, const Layer& layer, const Pixels& pixels,
                       const std::function<Orbit(Complex)>& host, const Tolerance& tolerance,
                       const std::string& what) {
    struct Reading {
        Readout readout;
        double (*of)(const Orbit&);
        double tolerance;
    };
    const Reading readings[] = {
        {{"real(#z)", tolerance.z_range}, [](const Orbit& o) { return o.z.real(); }, tolerance.z},
        {{"imag(#z)", tolerance.z_range}, [](const Orbit& o) { return o.z.imag(); }, tolerance.z},
        {{"#numiter", static_cast<double>(layer.maxiter)}, [](const Orbit& o) { return double(o.iter); },
         static_cast<double>(tolerance.iter)},
    };
    for (const Reading& reading : readings) {
        const Scene scene = readout_scene(layer, precision, reading.readout);
        const std::vector<Rgba> accum = render(scene, {0});
        for (const auto& [gx, gy] : pixels) {
            const Orbit orbit = host(readout_point(layer, gx, gy));
            const std::string where = what + " at pixel (" + std::to_string(gx) + ", " + std::to_string(gy) + ")";
            if (orbit.iter >= layer.maxiter) {
                expect_inside(at(accum, scene, gx, gy), where);
            } else {
                expect_readout(at(accum, scene, gx, gy), reading.readout, reading.of(orbit), reading.tolerance,
                               where);
            }
        }
    }
}

// Builds the program that the composer writes for a scene of this one layer;
// an empty text when it builds, else the build log.
std::string build_error(int precision, const Layer& layer) {
    Scene scene;
    scene.precision = precision;
    scene.layers = {layer};
    try {
        build_scene(scene);
        return "";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

class Formulas : public testing::TestWithParam<int> {
protected:
    int precision() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Precision, Formulas, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 1 ? "Double" : "Single"; });

// Every variant of the corpus fractal formula builds and runs; the level 2
// variants for z^3 - 1 compute what the formula says, step for step.
TEST_P(Formulas, CorpusFractalFormula) {
    const std::string body = entry_body(read_file(corpus + "gnj-pub-ntfl.ufm"), "ntfl-trad-canonical-zpowerk");
    const Pixels pixels = {{8, 8}, {3, 5}, {12, 13}, {14, 2}};
    for (const char* method : {"ntfl-A", "ntfl-B"}) {
        for (const char* level : {"G=level 2", "H=level 3"}) {
            for (const char* kmode : {"z^3-1", "z^4-1", "z^k-1"}) {
                Layer layer = layer_at_centre();
                layer.params = {{"method", method},    {"level", level},          {"kmode", kmode},
                                {"power", "3/0"},      {"nova_pixel", "0/0"},     {"nova_fixed", "0/0"},
                                {"z0_pixel", "1/0"},   {"z0_fixed", "0/0"},       {"bailout", "1.0e+20"},
                                {"epsilon", "1.0e-9"}};
                parse_fractal_formula(body, layer);
                const std::string what = std::string(method) + ", " + level + ", " + kmode;
                if (std::string(level) != "G=level 2" || std::string(kmode) != "z^3-1") {
                    ASSERT_NO_THROW(render(readout_scene(layer, precision(), {"#numiter", 100}), {0}))
                        << what << "\ninit:\n" << layer.init << "\nloop:\n" << layer.loop;
                    continue;
                }
                const bool method_a = std::string(method) == "ntfl-A";
                const auto host = [&](Complex pixel) {
                    Complex z_old;
                    return iterate_on_host(
                        pixel, layer.maxiter,
                        [&](Complex z) {
                            z_old = z;
                            const Complex sq = z * z;
                            const Complex alpha = z * sq - 1.0;
                            const Complex beta = 3.0 * sq;
                            const Complex gamma = 6.0 * alpha * z;
                            return method_a ? z - alpha * beta / (beta * beta - gamma)
                                            : z - beta * (z * beta - alpha) / gamma;
                        },
                        [&](Complex z) { return std::norm(z - z_old) > 1e-9 && std::norm(z) < 1e20; });
                };
                expect_as_on_host(precision(), layer, pixels, host, {2, 1e-4, precision() == 1 ? 1 : 3}, what);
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

TEST_P(Formulas, OwnNewtonFormula) {
    for (const char* relax : {"1/0", "0.9/0.1"}) {
        Layer layer = layer_at_centre();
        layer.params = {{"power", "3/0"}, {"relax", relax}, {"tolerance", "1e-8"}};
        parse_fractal_formula(entry_body(own_formulas, "lm-newton-relaxed"), layer);
        const Complex r = std::string(relax) == "1/0" ? Complex(1, 0) : Complex(0.9, 0.1);
        const auto host = [&](Complex pixel) {
            // delta starts at 1, and is |z - zold| after each step.
            double delta = 1;
            return iterate_on_host(
                pixel, layer.maxiter,
                [&](Complex z) {
                    const Complex next = z - r * (std::pow(z, 3.0) - 1.0) / (3.0 * std::pow(z, 2.0));
                    delta = std::norm(next - z);
                    return next;
                },
                [&](Complex) { return delta > 1e-8; });
        };
        expect_as_on_host(precision(), layer, {{8, 8}, {2, 12}, {11, 4}}, host, {2, 1e-4, precision() == 1 ? 0 : 2},
                          relax);
    }
}

// Each variant escapes, or ends by its own count after 50 passes, which
// stays inside once maxiter is lower.
TEST_P(Formulas, OwnIfChainFormula) {
    const Complex offset(1.4, 0.3);
    const std::vector<std::pair<const char*, Complex (*)(Complex)>> variants = {
        {"Square", [](Complex z) { return z * z; }},
        {"Cube", [](Complex z) { return z * z * z; }},
        {"Negative", [](Complex z) { return -(z * z); }},
        {"Sqr", [](Complex z) { return z * z; }},
    };
    // Pixel (8, 8) + offset is 1 + i, which escapes within three passes;
    // (4, 12) + offset is 0, which never does; (6, 10) + offset is 0.5 + 0.5i.
    const Pixels pixels = {{8, 8}, {4, 12}, {6, 10}};
    for (const auto& variant : variants) {
        for (int maxiter : {100, 40}) {
            Layer layer = layer_at_centre();
            layer.maxiter = maxiter;
            layer.params = {{"variant", variant.first}, {"offset", "1.4/0.3"}, {"bailout", "4"}};
            parse_fractal_formula(entry_body(own_formulas, "lm-variants"), layer);
            const auto host = [&](Complex pixel) {
                int count = 0;
                return iterate_on_host(
                    Complex(0, 0), maxiter,
                    [&](Complex z) {
                        ++count;
                        return variant.second(z) + pixel + offset;
                    },
                    [&](Complex z) { return std::norm(z) <= 4 && count < 50; });
            };
            expect_as_on_host(precision(), layer, pixels, host, {16, 1e-4, 0},
                              std::string(variant.first) + ", maxiter " + std::to_string(maxiter));
        }
    }
}

TEST_P(Formulas, OwnFormulaWithStaticConditionAndFunction) {
    Layer julia = layer_at_centre();
    julia.params = {{"mode", "Julia"}, {"seed", "1/1"}};
    parse_fractal_formula(entry_body(own_formulas, "lm-julia-switch"), julia);
    ASSERT_EQ(julia.user_functions.size(), 1u);
    const Complex seed(1, 1);
    const Pixels pixels = {{8, 8}, {5, 9}, {10, 3}};
    expect_as_on_host(
        precision(), julia, pixels,
        [&](Complex pixel) {
            return iterate_on_host(pixel, julia.maxiter, [&](Complex z) { return z * z + seed; },
                                   [](Complex z) { return std::abs(z) < 2; });
        },
        {8, 1e-4, 0}, "Julia");

    // Around 0: pixel (8, 8) is 0 and (4, 8) is -1, both inside; (14, 2) is
    // 1.5 + 1.5i and (10, 10) is 0.5 - 0.5i, which escape.
    Layer mandelbrot = layer_at_centre();
    mandelbrot.center_re = 0;
    mandelbrot.center_im = 0;
    mandelbrot.params = {{"mode", "Mandelbrot"}};
    parse_fractal_formula(entry_body(own_formulas, "lm-julia-switch"), mandelbrot);
    expect_as_on_host(
        precision(), mandelbrot, {{8, 8}, {4, 8}, {14, 2}, {10, 10}},
        [&](Complex pixel) {
            return iterate_on_host(pixel, mandelbrot.maxiter, [&](Complex z) { return z * z + pixel; },
                                   [](Complex z) { return std::abs(z) < 2; });
        },
        {8, 1e-4, 0}, "Mandelbrot");
}

}  // namespace
