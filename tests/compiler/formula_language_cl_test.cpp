// Formula text read as the formula language means it, along the whole road:
// formula and scene files on disk, load_scene, the composed program built and
// run on the device in both precisions. A value is read back as the colour
// that the outside colouring gives it (#index = real(#z) on a gradient from
// red to blue) and compared with the colour of the value written as a number.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/load_scene.h"
#include "tests/compiler/composer_render.h"
#include "tests/scene/temp_folder.h"
#include "tests/support/corpus_folder.h"

namespace {

// A formula whose init sets z to `expression`. The bailout is false from the
// start, so every pixel is coloured by the outside colouring, whether or not
// the loop body runs once.
std::string probe_formula(const std::string& init) {
    return "Probe {\ninit:\n" + init + "\nloop:\n  z = z\nbailout:\n  |z| < -1\n}\n";
}

const char* const value_coloring = "Value {\nfinal:\n  #index = real(#z)\n}\n";

// A one-layer scene of `size` × `size` pixels with the formula entry `entry`
// of f.ufm, the outside colouring `coloring` of c.ucl and the extra formula
// settings `formula_settings`. The view spans 4 units across: at size 16,
// pixel (gx, gy) lies at (gx - 8)/4 - (gy - 8)/4 i.
std::string probe_scene(const std::string& entry, const std::string& coloring,
                        const std::string& formula_settings = "", int size = 2, int maxiter = 5) {
    return "S {\nfractal:\n  width=" + std::to_string(size) + " height=" + std::to_string(size) +
           "\nlayer:\nmapping:\n  center=0/0 magn=1\n"
           "formula:\n  maxiter=" +
           std::to_string(maxiter) + " filename=\"f.ufm\" entry=\"" + entry + "\" " + formula_settings +
           "\noutside:\n  transfer=linear filename=\"c.ucl\" entry=\"" + coloring +
           "\" repeat=no\ngradient:\n  smooth=no index=0 color=255 index=399 color=16711680\n}\n";
}

class FormulaLanguage : public ProbeDeviceTestWithParam<int> {
protected:
    // The pixels of the scene `scene_text`, row by row, with f.ufm and c.ucl
    // beside it.
    std::vector<Rgba> render_files(const std::string& formulas, const std::string& colorings,
                                   const std::string& scene_text) {
        TempFolder folder;
        folder.write("f.ufm", formulas);
        folder.write("c.ucl", colorings);
        Scene scene = load_scene(folder.write("s.upr", scene_text));
        scene.precision = GetParam();
        return render(scene, {0});
    }

    // The colour of the first pixel of the scene `scene_text`.
    Rgba colour_of(const std::string& formulas, const std::string& colorings, const std::string& scene_text) {
        return render_files(formulas, colorings, scene_text)[0];
    }

    // The colour of a formula whose init is `init`, read by value_coloring.
    Rgba colour_of_init(const std::string& init, const std::string& formula_settings = "") {
        return colour_of(probe_formula(init), value_coloring, probe_scene("Probe", "Value", formula_settings));
    }

    // The colour of the number `value` written plainly.
    Rgba colour_of_value(double value) {
        char text[64];
        std::snprintf(text, sizeof text, "  z = %.17g", value);
        return colour_of_init(text);
    }

    // Runs `setup` and then every condition of `checks` in a formula on the
    // device, and returns the number (from 1) of the first condition that
    // does not hold, or 0 when all hold. One formula holds a batch of 60
    // checks of three statements each (a section holds at most 250) and sets
    // z to the number within its batch divided by 200: two of the gradient's
    // 400 entries apart.
    size_t first_failed_check(const std::vector<std::string>& checks, const std::string& setup = "",
                              const std::string& formula_settings = "") {
        const size_t batch = 60;
        for (size_t start = 0; start < checks.size(); start += batch) {
            const size_t count = std::min(batch, checks.size() - start);
            std::string init = setup + "  bad = 0\n";
            for (size_t k = count; k > 0; --k) {
                init += "  if !(" + checks[start + k - 1] + ")\n    bad = " + std::to_string(k) + "\n  endif\n";
            }
            const Rgba got = colour_of_init(init + "  z = bad / 200", formula_settings);
            size_t failed = count + 1;
            for (size_t k = 0; k <= count && failed > count; ++k) {
                const Rgba numbered = colour_of_value(k / 200.0);
                if (std::fabs(got.r - numbered.r) <= 1e-6f && std::fabs(got.b - numbered.b) <= 1e-6f) failed = k;
            }
            if (failed > count) {
                ADD_FAILURE() << "the checks gave no number";
                return 0;
            }
            if (failed > 0) return start + failed;
        }
        return 0;
    }

    void expect_value(const Rgba& actual, double value, const std::string& what) {
        const Rgba expected = colour_of_value(value);
        EXPECT_NEAR(actual.r, expected.r, 1e-6f) << what << " should be " << value;
        EXPECT_NEAR(actual.b, expected.b, 1e-6f) << what << " should be " << value;
    }
};

INSTANTIATE_TEST_SUITE_P(Precision, FormulaLanguage, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 1 ? "Double" : "Single"; });

// The value colours tell the values of these tests apart.
TEST_P(FormulaLanguage, ValueColoursDiffer) {
    EXPECT_GT(std::fabs(colour_of_value(0.3).r - colour_of_value(0.3333333).r), 1e-3f);
    EXPECT_GT(std::fabs(colour_of_value(0).r - colour_of_value(0.25).r), 1e-3f);
}

// Braces in a ';' comment inside an entry neither end it nor hide the next.
TEST_P(FormulaLanguage, EntryAfterACommentWithUnbalancedBraces) {
    const std::string formulas =
        "First {\n; N{N[(x-1/y)^j-1]} ,x]-x,y}-y\ninit:\n  z = 0.25 ; }}\nloop:\n  z = z\nbailout:\n  |z| < -1\n}\n"
        "Second {\ninit:\n  z = 0.75\nloop:\n  z = z\nbailout:\n  |z| < -1\n}\n";
    expect_value(colour_of(formulas, value_coloring, probe_scene("First", "Value")), 0.25, "First");
    expect_value(colour_of(formulas, value_coloring, probe_scene("Second", "Value")), 0.75, "Second");
}

// An entry whose name ends in a parenthesised setting answers to its
// identifier, a fractal formula and a colouring alike, and to the whole name.
TEST_P(FormulaLanguage, EntriesWithASettingAnswerToTheirIdentifier) {
    const std::string formulas =
        "Probe(XAXIS) {\ninit:\n  z = 0.25\nloop:\n  z = z\nbailout:\n  |z| < -1\n}\n"
        "Other (XAXIS_NOPARM) {\ninit:\n  z = 0.75\nloop:\n  z = z\nbailout:\n  |z| < -1\n}\n";
    const std::string colorings = "Shifted(OUTSIDE) {\nfinal:\n  #index = real(#z) + 0.125\n}\n";
    expect_value(colour_of(formulas, colorings, probe_scene("Probe", "Shifted")), 0.375, "Probe and Shifted");
    expect_value(colour_of(formulas, colorings, probe_scene("Other", "Shifted")), 0.875, "Other and Shifted");
    expect_value(colour_of(formulas, colorings, probe_scene("Probe(XAXIS)", "Shifted(OUTSIDE)")), 0.375,
                 "the whole names");
}

// if(, elseif(, while( and until( with no blank, keywords and built-in names
// in any letter case.
TEST_P(FormulaLanguage, KeywordsBeforeParenthesesAndBuiltinsInAnyCase) {
    const std::string coloring =
        "Branches {\nfinal:\n"
        "  if(real(#Z) < 0.2)\n    #index = 0.1\n"
        "  ElseIf(Real(#z) < 0.5)\n    #Index = #PI / 10\n"
        "  ELSE\n    #index = 0.9\n  EndIf\n}\n";
    expect_value(colour_of(probe_formula("  z = 0.3"), coloring, probe_scene("Probe", "Branches")), M_PI / 10,
                 "elseif( with #PI");
    expect_value(colour_of(probe_formula("  z = 0.6"), coloring, probe_scene("Probe", "Branches")), 0.9, "else");

    const std::string loops =
        "  float n = 0\n  while(n < 3)\n    n = n + 1\n  EndWhile\n"
        "  Repeat\n    n = n + 1\n  until(n >= 5)\n  z = n / 10 + 0 * Sqr(PIXEL)";
    expect_value(colour_of_init(loops), 0.5, "while( and until(");
    expect_value(colour_of_init("  if 1\n  if 0\n  z = 0.9\n  else\n  #z = 0.375\n  endif\n  endif"), 0.375,
                 "#z written in nested if blocks");
    expect_value(colour_of_init("  z = pi / 10"), M_PI / 10, "bare pi");
    expect_value(colour_of_init("  pi = 0.5\n  z = pi"), 0.5, "pi assigned by the formula");
}

// Inside a user function "return" may stand before "(" or a tab, as before a
// blank: sq(0.5) + twice(0.05) + half(0.1) = 0.25 + 0.1 + 0.05.
TEST_P(FormulaLanguage, ReturnBeforeAParenthesisOrATab) {
    expect_value(colour_of_init("  func sq(complex a)\n    return(a*a)\n  endfunc\n"
                                "  func twice(complex a)\n    Return(a) + a\n  endfunc\n"
                                "  func half(complex a)\n    return\ta / 2\n  endfunc\n"
                                "  z = sq(0.5) + twice(0.05) + half(0.1)"),
                 0.4, "return( and return<TAB>");
}

// A name read but never assigned anywhere in the entry is complex zero.
TEST_P(FormulaLanguage, NameNeverAssignedIsZero) {
    expect_value(colour_of_init("  z = i + 0.25 + 2 * unset"), 0.25, "i");
    // Assigned in the loop only, read in init: a variable, not zero forever.
    const std::string formula =
        "Probe {\ninit:\n  z = 0.5 + w\nloop:\n  w = 1\n  z = z\nbailout:\n  |z| < -1\n}\n";
    expect_value(colour_of(formula, value_coloring, probe_scene("Probe", "Value")), 0.5, "w read before set");
}

// "/" between integers divides as reals; "%" keeps its integer meaning.
TEST_P(FormulaLanguage, IntegerOperandsDivideAsReals) {
    expect_value(colour_of_init("  z = 1/3"), 1.0 / 3, "1/3");
    expect_value(colour_of_init("  z = 2^(1/2) - 1"), std::sqrt(2.0) - 1, "2^(1/2) - 1");
    expect_value(colour_of_init("  z = 2/#maxiter"), 0.4, "2/#maxiter");
    expect_value(colour_of_init("  z = 1/@k", "p_k=3"), 1.0 / 3, "1/@k");
    expect_value(colour_of_init("  int n = 7\n  z = (n % 4)/10"), 0.3, "(n % 4)/10");
}

// A minus before a parameter whose value is negative negates the value.
TEST_P(FormulaLanguage, NegatedNegativeParameter) {
    expect_value(colour_of_init("  z = -@p / 10", "p_p=-4"), 0.4, "-@p with p = -4");
    expect_value(colour_of_init("  z = (- -p + 5) / 10", "p_p=-4"), 0.1, "- -p with p = -4");
    expect_value(colour_of_init("  z = -real(@p) / 10", "p_p=-2.5"), 0.25, "-real(@p) with p = -2.5");
}

// An implicitly declared variable set to 0 and later to a complex value is
// complex from the start, in a formula and in a colouring.
TEST_P(FormulaLanguage, LaterComplexAssignmentMakesTheVariableComplex) {
    expect_value(colour_of_init("  w = 0\n  r = w * 2\n  w = w + (0.1, 0.3)\n  r = r + w\n  z = imag(r)"), 0.3,
                 "formula");
    const std::string coloring =
        "Sum {\ninit:\n  x = 0\nloop:\n  x = x + 0\nfinal:\n  x = x^2 + (0.25, 0.5)\n  #index = imag(x)\n}\n";
    expect_value(colour_of(probe_formula("  z = 0"), coloring, probe_scene("Probe", "Sum")), 0.5, "colouring");
}

// A colouring that assigns z or c has variables of its own by those names: the
// formula's z (0.25 here) stays as the formula left it. Read only, z is still
// the formula's.
TEST_P(FormulaLanguage, ColouringAssignsItsOwnZAndC) {
    struct Case {
        const char* what;
        const char* coloring;  // the Value entry
        double value;
    };
    const Case cases[] = {
        {"own z and c",
         "Value {\ninit:\n  complex z = (0.5, 0)\n  c = 0.125\nfinal:\n  #index = real(#z) + real(z) / 10 + c\n}\n",
         0.425},
        {"own z assigned in final", "Value {\nfinal:\n  z = #z * 2\n  #index = real(z) + real(#z)\n}\n", 0.75},
        {"z read only", "Value {\nfinal:\n  #index = real(z)\n}\n", 0.25},
    };
    for (const Case& c : cases) {
        expect_value(colour_of(probe_formula("  z = 0.25"), c.coloring, probe_scene("Probe", "Value")), c.value,
                     c.what);
    }
}

// Every spelling of a name is the one name: a variable of the formula, of a
// colouring or of a formula-defined function, a parameter whatever case the
// scene's p_ or f_ key has, a formula-defined function, the keywords of a
// static condition. Each formula sets z to the value through every spelling.
TEST_P(FormulaLanguage, NamesInAnyLetterCase) {
    const std::string mode_default = "default:\n  param Mode\n    enum = \"a\" \"b\"\n  endparam\n";
    struct Case {
        const char* what;
        std::string formula;   // the Probe entry
        std::string coloring;  // the Value entry
        std::string settings;  // of the formula
        double value;
    };
    const std::string probe_tail = "\nloop:\n  z = z\nbailout:\n  |z| < -1\n";
    const Case cases[] = {
        // Three spellings of one counter: the bailout ends the loop after three passes.
        {"Zz, zz and ZZ", "Probe {\ninit:\n  Zz = 0\nloop:\n  zz = zz + 1\n  z = zz / 10\nbailout:\n  ZZ < 3\n}\n",
         value_coloring, "", 0.3},
        {"@bailout from p_Bailout", probe_formula("  z = @bailout / 10"), value_coloring, "p_Bailout=3", 0.3},
        {"@Fn1 from f_fn1", probe_formula("  z = @Fn1(0.5)"), value_coloring, "f_fn1=sqr", 0.25},
        {"enumerated @MODE from p_mode", "Probe {\ninit:\n  z = @MODE / 10" + probe_tail + mode_default + "}\n",
         value_coloring, "p_mode=\"b\"", 0.1},
        {"static IF (@Mode == \"b\")",
         "Probe {\ninit:\n  IF (@Mode == \"b\")\n    z = 0.2\n  ElseIf(@mode == \"a\")\n    z = 0.4\n"
         "  ELSE\n    z = 0.6\n  ENDIF" +
             probe_tail + mode_default + "}\n",
         value_coloring, "p_MODE=\"b\"", 0.2},
        {"func Half called as HALF, its X read as x",
         probe_formula("  func Half(float X)\n    y = x / 2\n    return Y\n  endfunc\n  z = HALF(0.5)"), value_coloring,
         "", 0.25},
        {"Complex Func, Complex and CONST Float parameters, Return, EndFunc",
         probe_formula("  Complex Func Twice(Complex V, CONST Float T)\n    Return V * T\n  EndFunc\n"
                       "  z = imag(twice((0.5, 0.125), 2))"),
         value_coloring, "", 0.25},
        {"BOOL FUNC with an INT parameter, ENDFUNC",
         probe_formula("  BOOL FUNC Small(INT N)\n    return N < 3\n  ENDFUNC\n  z = Small(2) / 4 + Small(5) / 2"),
         value_coloring, "", 0.25},
        {"colouring Sum, sum and SUM", probe_formula("  z = 0"),
         "Value {\ninit:\n  Sum = 0.05\nloop:\n  sum = sum + 0.1\nfinal:\n  #index = SUM\n}\n", "", 0.05},
    };
    for (const Case& c : cases) {
        expect_value(colour_of(c.formula, c.coloring, probe_scene("Probe", "Value", c.settings)), c.value, c.what);
    }
}

// OpenCL's own words are fine names of variables and parameters in formula
// text: they reach the program renamed.
TEST_P(FormulaLanguage, OpenClWordsAsVariableNames) {
    const std::string init =
        "  global = 0.125\n  kernel = twice(global)\n  z = kernel\n"
        "  complex func twice(complex local)\n    private = local * 2\n    return private\n  endfunc";
    expect_value(colour_of_init(init), 0.25, "global, kernel, local, private");
}

// An integer power is the product it stands for: the orbits of z^2 + c
// escape when sqr(z) + c escape, after as many iterations, over a grid of
// points k/4 + l/4 i (k, l from -8 to 7); likewise z^3 and z*z*z, z^-2 and
// 1/(z*z), and z^@power with the power 2/0. A power that is no integer stays
// exp(w log z).
TEST_P(FormulaLanguage, IntegerPowersAreExactProducts) {
    const auto orbit = [](const std::string& name, const std::string& init, const std::string& step) {
        return name + " {\ninit:\n  z = " + init + "\nloop:\n  z = " + step + " + #pixel\nbailout:\n  |z| <= 4\n}\n";
    };
    const std::string formulas = orbit("Sqr", "0", "sqr(z)") + orbit("Square", "0", "z^2") +
                                 orbit("Parameter", "0", "z^@power") + orbit("Products", "0", "z*z*z") +
                                 orbit("Cube", "0", "z^3") + orbit("Reciprocal", "(1, 0.5)", "1/(z*z)") +
                                 orbit("Negative", "(1, 0.5)", "z^-2") +
                                 orbit("ExpLog", "#pixel", "exp(2.5 * log(z))") +
                                 orbit("Fractional", "#pixel", "z^2.5");
    // Each iteration count has a colour of its own.
    const char* const count_coloring = "Count {\nfinal:\n  #index = #numiter / 400\n}\n";
    const auto counts = [&](const std::string& entry, const std::string& settings) {
        return render_files(formulas, count_coloring, probe_scene(entry, "Count", settings, 16, 200));
    };
    const struct {
        const char* power;
        const char* product;
        const char* settings;
    } pairs[] = {{"Square", "Sqr", ""},         {"Parameter", "Sqr", "p_power=2/0"}, {"Cube", "Products", ""},
                 {"Negative", "Reciprocal", ""}, {"Fractional", "ExpLog", ""}};
    for (const auto& pair : pairs) {
        const std::vector<Rgba> got = counts(pair.power, pair.settings), expected = counts(pair.product, "");
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(got[i].r == expected[i].r && got[i].b == expected[i].b)
                << pair.power << " and " << pair.product << " differ at c = " << (int(i % 16) - 8) / 4.0 << " + "
                << (8 - int(i / 16)) / 4.0 << "i";
        }
    }

    // Exactly the products, with no rounding of a logarithm: z^64 is six
    // squarings, z^-64 their reciprocal.
    const std::vector<std::string> exact = {
        "w^2 == sqr(w)",       "w^@power == sqr(w)",
        "w^3 == w*w*w",        "w^-2 == 1/(w*w)",
        "w^1 == w",            "w^0 == 1",
        "w^64 == sqr(sqr(sqr(sqr(sqr(sqr(w))))))",
        "w^-64 == 1/sqr(sqr(sqr(sqr(sqr(sqr(w))))))",
        "v^2 == (2.25, 0)",    "(0, 0)^-2 == 0"};
    const size_t failed = first_failed_check(exact, "  w = (0.75, 0.625)\n  v = (-1.5, 0)\n", "p_power=2/0");
    EXPECT_EQ(failed, 0u) << exact[failed > 0 ? failed - 1 : 0] << " does not hold";

    // The orbits of the antenna (-2, -1.75, -1.5) and of ±i are bounded, and
    // stay inside as that of 0 does.
    const std::vector<Rgba> square = counts("Square", "");
    const Rgba zero = square[8 * 16 + 8];
    const struct {
        int gx, gy;
        const char* c;
    } bounded[] = {{0, 8, "-2"}, {1, 8, "-1.75"}, {2, 8, "-1.5"}, {8, 4, "i"}, {8, 12, "-i"}};
    for (const auto& point : bounded) {
        const Rgba& pixel = square[static_cast<size_t>(point.gy) * 16 + point.gx];
        EXPECT_TRUE(pixel.r == zero.r && pixel.b == zero.b) << "z^2 + c escapes at c = " << point.c;
    }
}

// The inverse functions give their principal values (as C99's casin, cacos,
// ... define them) in all four quadrants, on either side of their branch cuts
// and exactly on them (where the one zero counts as +0), continuous with the
// real functions. Expected values are worked by
// hand or come from std::complex on the host; the device compares.
TEST_P(FormulaLanguage, InverseFunctionsGivePrincipalValues) {
    using cd = std::complex<double>;
    struct Row {
        std::string expression;
        cd expected;
    };
    std::vector<Row> rows = {
        {"acos(-0.5)", {2 * M_PI / 3, 0}},  // the real function
        {"acos((-0.5, 1e-9))", {2 * M_PI / 3, 0}},
        {"acos((-0.5, -1e-9))", {2 * M_PI / 3, 0}},
        {"acos((0, 1))", {M_PI / 2, -std::log(1 + std::sqrt(2.0))}},
        {"acosh((-2, 0))", {std::log(2 + std::sqrt(3.0)), M_PI}},
    };
    const struct {
        const char* name;
        cd (*host)(const cd&);
    } functions[] = {{"asin", std::asin}, {"acos", std::acos},   {"atan", std::atan},
                     {"asinh", std::asinh}, {"acosh", std::acosh}, {"atanh", std::atanh}};
    // A point in each quadrant, points just above and below the real axis
    // inside and outside [-1, 1], just beside the imaginary axis beyond ±i,
    // and on both axes beyond ±1 and ±i.
    const double e = 1e-9;
    const cd points[] = {{0.5, 0.75}, {-1.25, 0.5}, {-0.5, -1.5}, {1.5, -0.25}, {-1.5, e},  {-1.5, -e},
                         {-0.5, e},   {-0.5, -e},   {0.5, e},     {0.5, -e},    {1.5, e},   {1.5, -e},
                         {e, 1.5},    {-e, 1.5},    {e, -1.5},    {-e, -1.5},   {-2.5, 3}, {3, 2},
                         {2.5, 0},    {-2.5, 0},    {0, 2.5},     {0, -2.5},    {0.5, 0}};
    for (const auto& function : functions) {
        for (const cd& p : points) {
            char text[128];
            std::snprintf(text, sizeof text, "%s((%.17g, %.17g))", function.name, p.real(), p.imag());
            rows.push_back({text, function.host(p)});
        }
    }

    // A wrong branch is off by far more. Beside a cut, csqrt's sqrt((r + x) / 2)
    // with r close to -x keeps only the square root of the rounding: about
    // 1e-8 in double.
    const double tolerance = GetParam() == 1 ? 1e-7 : 2e-5;
    std::vector<std::string> checks;
    for (const Row& row : rows) {
        char text[512];
        std::snprintf(text, sizeof text, "cabs(%s - (%.17g, %.17g)) <= %.17g", row.expression.c_str(),
                      row.expected.real(), row.expected.imag(), tolerance * std::max(1.0, std::abs(row.expected)));
        checks.push_back(text);
    }
    const size_t failed = first_failed_check(checks);
    if (failed > 0) {
        ADD_FAILURE() << rows[failed - 1].expression << " should be " << rows[failed - 1].expected
                      << " (the first of " << rows.size() << " values that disagrees)";
    }
}

// The published corpus files build unmodified and render finite colours:
// every variant of the formula as one layer, the colouring inside and outside.
TEST_P(FormulaLanguage, CorpusFilesBuildAsPublished) {
    const std::string corpus = corpus_folder_or_skip();
    if (corpus.empty()) return;
    ScopedEnv env("LUMARIN_FORMULAS", corpus.c_str());
    std::string layers;
    for (const char* method : {"ntfl-A", "ntfl-B"}) {
        for (const char* level : {"G=level 2", "H=level 3"}) {
            for (const char* kmode : {"z^3-1", "z^4-1", "z^k-1"}) {
                layers += std::string("layer:\n  opacity=50\nmapping:\n  center=0/0 magn=1\nformula:\n") +
                          "  maxiter=20 filename=\"gnj-pub-ntfl.ufm\" entry=\"ntfl-trad-canonical-zpowerk\"\n" +
                          "  p_method=\"" + method + "\" p_level=\"" + level + "\" p_kmode=\"" + kmode +
                          "\" p_power=3/0 p_bailout=1e20 p_epsilon=1e-9\n"
                          "  p_nova_pixel=0/0 p_nova_fixed=0/0 p_z0_pixel=1/0 p_z0_fixed=0/0\n"
                          "outside:\n  filename=\"gnj-pub-basic.ucl\" entry=\"gnj-angle-basic-01\" "
                          "p_transtype=11 f_transform=log f_trans=log p_offset0=1 p_offset1=1\n"
                          "inside:\n  filename=\"gnj-pub-basic.ucl\" entry=\"gnj-angle-basic-01\" p_angletype=4 "
                          "f_transform=sin f_trans=log\n"
                          "gradient:\n  index=0 color=255 index=200 color=16776960\n";
            }
        }
    }
    TempFolder folder;
    Scene scene = load_scene(folder.write("corpus.upr", "Corpus {\nfractal:\n  width=8 height=8\n" + layers + "}\n"));
    scene.precision = GetParam();
    ASSERT_EQ(scene.layers.size(), 12u);
    const std::vector<Rgba> accum = render(scene, {0});
    for (const Rgba& pixel : accum) {
        ASSERT_TRUE(std::isfinite(pixel.r) && std::isfinite(pixel.g) && std::isfinite(pixel.b));
    }
}

}  // namespace
