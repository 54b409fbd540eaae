// Whole formulas, read by the formula parser and run in the program that the
// composer writes for them, in both precisions: the real formula files of
// others, and formulas of our own in the style of public collections. Values
// at chosen pixels are read back through the colours of the layer and checked
// against what the mathematics says: orbits worked out by hand, and the
// roots that Newton-type methods end on.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scene/entry_split.h"
#include "scene/formula_parser.h"
#include "tests/compiler/layer_readout.h"
#include "tests/support/corpus_folder.h"

namespace {

using Complex = std::complex<double>;

std::string entry_body(const std::string& text, const std::string& name) {
    for (const FormulaEntry& entry : split_entries(text)) {
        if (entry.name == name) return entry.body;
    }
    throw std::runtime_error("no entry " + name);
}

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

// Where an orbit leaves: after `passes` passes (0: it never does within
// maxiter, the pixel stays inside) with z at `z`.
struct Exit {
    int gx, gy;
    int passes;
    Complex z;
};

std::string pixel_name(int gx, int gy) {
    return "pixel (" + std::to_string(gx) + ", " + std::to_string(gy) + ")";
}

// Expects each orbit of `layer` to leave as `exits` say: black where it stays
// inside, else its z (within `z_tolerance`) and #numiter.
void expect_exits(int precision, const Layer& layer, const std::vector<Exit>& exits, double z_tolerance,
                  const std::string& what) {
    struct Reading {
        Readout readout;
        double (*of)(const Exit&);
        double tolerance;
    };
    const Reading readings[] = {
        {{"real(#z)", 16}, [](const Exit& e) { return e.z.real(); }, z_tolerance},
        {{"imag(#z)", 16}, [](const Exit& e) { return e.z.imag(); }, z_tolerance},
        {{"#numiter", static_cast<double>(layer.maxiter)}, [](const Exit& e) { return double(e.passes); }, 0},
    };
    for (const Reading& reading : readings) {
        const Scene scene = readout_scene(layer, precision, reading.readout);
        const std::vector<Rgba> accum = render(scene, {0});
        for (const Exit& exit : exits) {
            const std::string where = what + " at " + pixel_name(exit.gx, exit.gy);
            if (exit.passes == 0) {
                expect_inside(at(accum, scene, exit.gx, exit.gy), where);
            } else {
                expect_readout(at(accum, scene, exit.gx, exit.gy), reading.readout, reading.of(exit),
                               reading.tolerance, where);
            }
        }
    }
}

// Expects an iteration to end at each pixel on a cube root of the real `w`:
// |z| is the cube root of |w| and z^3 - w is 0.
void expect_cube_roots(int precision, const Layer& layer, const std::vector<std::pair<int, int>>& pixels, double w,
                       const std::string& what) {
    std::ostringstream miss_text;
    miss_text.precision(17);
    miss_text << "cabs(#z^3 - (" << w << "))";
    const Readout size{"cabs(#z)", 2}, miss{miss_text.str(), 1};
    const Scene size_scene = readout_scene(layer, precision, size);
    const Scene miss_scene = readout_scene(layer, precision, miss);
    const std::vector<Rgba> sizes = render(size_scene, {0}), misses = render(miss_scene, {0});
    for (const auto& [gx, gy] : pixels) {
        const std::string where = what + " at " + pixel_name(gx, gy);
        expect_readout(at(sizes, size_scene, gx, gy), size, std::cbrt(std::fabs(w)), 1e-4, where);
        expect_readout(at(misses, miss_scene, gx, gy), miss, 0, 1e-4, where);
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

class Formulas : public ProbeDeviceTestWithParam<int> {
protected:
    int precision() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Precision, Formulas, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 1 ? "Double" : "Single"; });

// Every variant of the corpus fractal formula builds and runs. The level 2
// variants for z^3 - 1 end on the fixed points of their steps: with
// alpha = z^3 - 1, beta = 3z^2 and gamma = 6 alpha z, method A steps by
// alpha beta / (beta^2 - gamma), which is 0 where z^3 = 1; method B steps by
// beta (z beta - alpha) / gamma, which is 0 where z beta = alpha, that is
// where z^3 = -1/2.
TEST_P(Formulas, CorpusFractalFormula) {
    const std::string corpus = corpus_folder_or_skip();
    if (corpus.empty()) return;
    const std::string body = entry_body(read_corpus_file(corpus, "gnj-pub-ntfl.ufm"), "ntfl-trad-canonical-zpowerk");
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
                const double w = std::string(method) == "ntfl-A" ? 1 : -0.5;
                expect_cube_roots(precision(), layer, {{8, 8}, {3, 5}, {12, 13}, {14, 2}}, w, what);
            }
        }
    }
}

// The corpus colouring builds as published, for a transformation type taken
// from the first branch of its chains and one from the last.
TEST_P(Formulas, CorpusColoring) {
    const std::string corpus = corpus_folder_or_skip();
    if (corpus.empty()) return;
    const std::string body = entry_body(read_corpus_file(corpus, "gnj-pub-basic.ucl"), "gnj-angle-basic-01");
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

// Newton's method, plain and relaxed by r = 0.9 + 0.1i (|1 - r| < 1, so it
// still converges to the roots), ends on a cube root of 1.
TEST_P(Formulas, OwnNewtonFormula) {
    for (const char* relax : {"1/0", "0.9/0.1"}) {
        Layer layer = layer_at_centre();
        layer.params = {{"power", "3/0"}, {"relax", relax}, {"tolerance", "1e-8"}};
        parse_fractal_formula(entry_body(own_formulas, "lm-newton-relaxed"), layer);
        expect_cube_roots(precision(), layer, {{8, 8}, {2, 12}, {11, 4}}, 1, relax);
    }
}

// Each variant escapes, or ends by its own count after 50 passes, which
// stays inside once maxiter is lower. With the offset, pixel (8, 8) is
// c = 1 + i, (4, 12) is c = 0 and (6, 10) is c = 0.5 + 0.5i; from z = 0:
// - z^2 + c at 1 + i: 1 + i, then 1 + 3i (|z| = 10 > 4): 2 passes;
// - z^3 + c at 1 + i: 1 + i, then -1 + 3i: 2 passes;
// - -z^2 + c at 1 + i: 1 + i, 1 - i, then 1 + 3i: 3 passes;
// - every variant at 0 stays 0 and ends by its count: 50 passes;
// - z^2 + c at 0.5 + 0.5i: 0.5 + 0.5i, 0.5 + i, -0.25 + 1.5i,
//   -1.6875 - 0.25i, then 3.28515625 + 1.34375i: 5 passes.
TEST_P(Formulas, OwnIfChainFormula) {
    const std::vector<Exit> square = {{8, 8, 2, {1, 3}}, {4, 12, 50, 0}, {6, 10, 5, {3.28515625, 1.34375}}};
    const std::vector<std::pair<const char*, std::vector<Exit>>> variants = {
        {"Square", square},
        {"Cube", {{8, 8, 2, {-1, 3}}, {4, 12, 50, 0}}},
        {"Negative", {{8, 8, 3, {1, 3}}, {4, 12, 50, 0}}},
        {"Sqr", square},
    };
    for (const auto& [variant, exits] : variants) {
        for (int maxiter : {100, 40}) {
            Layer layer = layer_at_centre();
            layer.maxiter = maxiter;
            layer.params = {{"variant", variant}, {"offset", "1.4/0.3"}, {"bailout", "4"}};
            parse_fractal_formula(entry_body(own_formulas, "lm-variants"), layer);
            std::vector<Exit> expected = exits;
            for (Exit& exit : expected) {
                if (exit.passes > maxiter) exit.passes = 0;
            }
            expect_exits(precision(), layer, expected, 1e-4,
                         std::string(variant) + ", maxiter " + std::to_string(maxiter));
        }
    }
}

// The Julia set of z^2 + 1 + i: pixel (8, 8) is -0.4 + 0.7i, then
// 0.07 + 0.44i, then 1.2553 + 1.5896i (|z| > 4): 2 passes; (5, 9) is
// -1.15 + 0.45i, then 2.12 - 0.035i: 1 pass; (10, 3) is 0.1 + 1.95i, then
// -2.7925 + 1.39i: 1 pass.
// The Mandelbrot set around 0: pixel (8, 8) is 0 and (4, 8) is -1, both
// inside; (14, 2) is 1.5 + 1.5i, then 1.5 + 6i: 1 pass; (10, 10) is
// 0.5 - 0.5i, then 0.5 - i, -0.25 - 1.5i, -1.6875 + 0.25i and
// 3.28515625 - 1.34375i: 4 passes.
TEST_P(Formulas, OwnFormulaWithStaticConditionAndFunction) {
    Layer julia = layer_at_centre();
    julia.params = {{"mode", "Julia"}, {"seed", "1/1"}};
    parse_fractal_formula(entry_body(own_formulas, "lm-julia-switch"), julia);
    ASSERT_EQ(julia.user_functions.size(), 1u);
    expect_exits(precision(), julia,
                 {{8, 8, 2, {1.2553, 1.5896}}, {5, 9, 1, {2.12, -0.035}}, {10, 3, 1, {-2.7925, 1.39}}}, 1e-4,
                 "Julia");

    Layer mandelbrot = layer_at_centre();
    mandelbrot.center_re = 0;
    mandelbrot.center_im = 0;
    mandelbrot.params = {{"mode", "Mandelbrot"}};
    parse_fractal_formula(entry_body(own_formulas, "lm-julia-switch"), mandelbrot);
    expect_exits(precision(), mandelbrot,
                 {{8, 8, 0, 0}, {4, 8, 0, 0}, {14, 2, 1, {1.5, 6}}, {10, 10, 4, {3.28515625, -1.34375}}}, 1e-4,
                 "Mandelbrot");
}

}  // namespace
