// Every function of the complex prelude, run on the device in both precisions
// and compared with std::complex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <complex>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "compiler/complex_prelude.h"
#include "tests/support/opencl_harness.h"

// The tests run kernels on the test device.
using ComplexPrelude = ProbeDeviceTest;

namespace {

using cd = std::complex<double>;

// Exact in float, so both precisions see the same inputs: ±i, negative reals,
// points in each quadrant and large values.
const cd points[] = {{0.5, 0.25}, {-1.5, 0.75}, {0, 1}, {0, -1}, {-2, 0},
                     {2, -3},     {0.375, -0.125}, {10, -7}, {-6, 12}, {0.75, 0}};
const size_t point_count = sizeof(points) / sizeof(points[0]);

// The second argument of the binary functions: the next point of the table.
cd second_argument(size_t i) { return points[(i + 1) % point_count]; }

struct DirectCase {
    const char* name;
    bool binary;  // called as name(z, w)
    std::function<cd(cd, cd)> expected;
};

const std::vector<DirectCase>& direct_cases() {
    static const std::vector<DirectCase> cases = {
        {"cmul", true, [](cd z, cd w) { return z * w; }},
        {"cdiv", true, [](cd z, cd w) { return z / w; }},
        {"cpow", true, [](cd z, cd w) { return std::pow(z, w); }},
        {"csin", false, [](cd z, cd) { return std::sin(z); }},
        {"ccos", false, [](cd z, cd) { return std::cos(z); }},
        {"csinh", false, [](cd z, cd) { return std::sinh(z); }},
        {"ccosh", false, [](cd z, cd) { return std::cosh(z); }},
        {"cexp", false, [](cd z, cd) { return std::exp(z); }},
        {"clog", false, [](cd z, cd) { return std::log(z); }},
        {"csqrt", false, [](cd z, cd) { return std::sqrt(z); }},
        {"ctan", false, [](cd z, cd) { return std::tan(z); }},
        {"ctanh", false, [](cd z, cd) { return std::tanh(z); }},
        {"ccotan", false, [](cd z, cd) { return 1.0 / std::tan(z); }},
        {"ccotanh", false, [](cd z, cd) { return 1.0 / std::tanh(z); }},
        // The principal values; at the poles of catan (±i) std::complex gives
        // no finite value to compare with.
        {"casin", false, [](cd z, cd) { return std::asin(z); }},
        {"cacos", false, [](cd z, cd) { return std::acos(z); }},
        {"catan", false, [](cd z, cd) { return std::atan(z); }},
        {"casinh", false, [](cd z, cd) { return std::asinh(z); }},
        {"cacosh", false, [](cd z, cd) { return std::acosh(z); }},
        {"catanh", false, [](cd z, cd) { return std::atanh(z); }},
        {"csqr", false, [](cd z, cd) { return z * z; }},
        {"cabs_uf", false, [](cd z, cd) { return cd(std::fabs(z.real()), std::fabs(z.imag())); }},
        {"ccabs_uf", false, [](cd z, cd) { return cd(std::abs(z), 0); }},
        {"cconj", false, [](cd z, cd) { return std::conj(z); }},
        {"cflip", false, [](cd z, cd) { return cd(z.imag(), z.real()); }},
        {"cident", false, [](cd z, cd) { return z; }},
        {"crecip", false, [](cd z, cd) { return 1.0 / z; }},
        {"cceil", false, [](cd z, cd) { return cd(std::ceil(z.real()), std::ceil(z.imag())); }},
        {"cfloor", false, [](cd z, cd) { return cd(std::floor(z.real()), std::floor(z.imag())); }},
        {"ctrunc", false, [](cd z, cd) { return cd(std::trunc(z.real()), std::trunc(z.imag())); }},
        {"cround", false, [](cd z, cd) { return cd(std::round(z.real()), std::round(z.imag())); }},
    };
    return cases;
}

// Hexadecimal: exact, and a zero keeps its sign.
std::string real_literal(double v) {
    std::ostringstream out;
    out << "(real_t)" << std::hexfloat << v;
    return out.str();
}

std::string complex_literal(cd v) { return "(real2_t)(" + real_literal(v.real()) + ", " + real_literal(v.imag()) + ")"; }

// One work-item per point; each writes the result of every function, direct
// cases first, two values (re, im) per function.
std::string probe_source(int precision) {
    std::string s = probe_precision_header(precision) + complex_prelude_source();
    s += "__constant real_t points[] = {";
    for (const cd& p : points) s += real_literal(p.real()) + ", " + real_literal(p.imag()) + ", ";
    s += "};\n";
    s += "__kernel void probe(__global real_t * out) {\n";
    s += "    int i = get_global_id(0);\n";
    s += "    int j = (i + 1) % " + std::to_string(point_count) + ";\n";
    s += "    real2_t z = (real2_t)(points[2 * i], points[2 * i + 1]);\n";
    s += "    real2_t w = (real2_t)(points[2 * j], points[2 * j + 1]);\n";
    s += "    __global real_t * o = out + i * " + std::to_string(2 * direct_cases().size()) + ";\n";
    s += "    real2_t r;\n";
    for (const DirectCase& c : direct_cases()) {
        s += std::string("    r = ") + c.name + (c.binary ? "(z, w)" : "(z)") + "; *o++ = r.x; *o++ = r.y;\n";
    }
    s += "}\n";
    return s;
}

// The values of `expressions` (of the prelude, on real2_t) in one program.
std::vector<cd> evaluate(const std::vector<std::string>& expressions, int precision) {
    std::string source = probe_precision_header(precision) + complex_prelude_source() +
                         "__kernel void probe(__global real_t * out) {\n    real2_t r;\n";
    for (const std::string& e : expressions) source += "    r = " + e + "; *out++ = r.x; *out++ = r.y;\n";
    source += "}\n";
    const std::vector<double> v = run_probe(source, "probe", precision, 2 * expressions.size());
    std::vector<cd> values;
    for (size_t i = 0; i < expressions.size(); ++i) values.emplace_back(v[2 * i], v[2 * i + 1]);
    return values;
}

const DirectCase& direct_case(const std::string& name) {
    const auto& cases = direct_cases();
    const auto found = std::find_if(cases.begin(), cases.end(), [&](const DirectCase& c) { return c.name == name; });
    if (found == cases.end()) throw std::invalid_argument("no std::complex counterpart for " + name);
    return *found;
}

// A branch cut: the function, a unit step across it and points on it, both
// ends and, for acosh, the part between -1 and 1.
struct Cut {
    const char* name;
    cd across;
    std::vector<cd> points;
};

const cd across_real_axis{0, 1};
const cd across_imaginary_axis{1, 0};

const std::vector<Cut>& cuts() {
    static const std::vector<Cut> table = {
        {"casin", across_real_axis, {{2.5, 0}, {-2.5, 0}, {1.125, 0}, {-6, 0}}},
        {"cacos", across_real_axis, {{2.5, 0}, {-2.5, 0}, {1.125, 0}, {-6, 0}}},
        {"catanh", across_real_axis, {{2.5, 0}, {-2.5, 0}, {1.125, 0}, {-6, 0}}},
        {"cacosh", across_real_axis, {{-2.5, 0}, {-6, 0}, {0.5, 0}, {-0.75, 0}, {0, 0}}},
        {"catan", across_imaginary_axis, {{0, 2.5}, {0, -2.5}, {0, 1.125}, {0, -6}}},
        {"casinh", across_imaginary_axis, {{0, 2.5}, {0, -2.5}, {0, 1.125}, {0, -6}}},
        {"clog", across_real_axis, {{-2.5, 0}, {-6, 0}}},
        {"csqrt", across_real_axis, {{-2.5, 0}, {-6, 0}}},
    };
    return table;
}

std::string call(const char* name, cd z) { return std::string(name) + "(" + complex_literal(z) + ")"; }

// How a value must agree with std::complex: as a whole, relative to its size
// (absolute below 1), or each part relative to the size of that part, so that
// a small part next to a large one is held to its own digits.
enum class Agreement { Whole, EachPart };

bool close(cd got, cd expected, double tolerance, Agreement agreement = Agreement::Whole) {
    if (agreement == Agreement::Whole) {
        return std::abs(got - expected) <= tolerance * std::max(1.0, std::abs(expected));
    }
    return std::fabs(got.real() - expected.real()) <= tolerance * std::fabs(expected.real()) &&
           std::fabs(got.imag() - expected.imag()) <= tolerance * std::fabs(expected.imag());
}

std::string describe(cd v) {
    std::ostringstream out;
    out.precision(9);
    out << "(" << v.real() << ", " << v.imag() << ")";
    return out.str();
}

// Evaluates `expressions` in both precisions, each to agree with the value
// that std::complex gives (`expected`) within the precision's tolerance.
void expect_std_complex_values(const std::vector<std::string>& expressions, const std::vector<cd>& expected,
                               double single_tolerance, double double_tolerance,
                               Agreement agreement = Agreement::Whole) {
    for (int precision : {0, 1}) {
        SCOPED_TRACE(precision == 1 ? "double" : "single");
        const double tolerance = precision == 1 ? double_tolerance : single_tolerance;
        const std::vector<cd> got = evaluate(expressions, precision);
        for (size_t i = 0; i < expressions.size(); ++i) {
            EXPECT_TRUE(close(got[i], expected[i], tolerance, agreement))
                << expressions[i] << ": got " << describe(got[i]) << ", std::complex gives " << describe(expected[i]);
        }
    }
}

}  // namespace

TEST_F(ComplexPrelude, AgreesWithStdComplexInBothPrecisions) {
    const size_t per_point = direct_cases().size();
    for (int precision : {0, 1}) {
        SCOPED_TRACE(precision == 1 ? "double" : "single");
        // In float casin and casinh lose about 1e-5 (relative) at |z| near 13,
        // through the cancellation in 1 - z*z; every other function stays near 1e-6.
        const double tolerance = precision == 1 ? 1e-12 : 5e-5;
        const std::vector<double> v =
            run_probe(probe_source(precision), "probe", precision, 2 * per_point * point_count, point_count);
        for (size_t i = 0; i < point_count; ++i) {
            const cd z = points[i];
            const cd w = second_argument(i);
            size_t k = 2 * per_point * i;
            for (const DirectCase& c : direct_cases()) {
                const cd got(v[k], v[k + 1]);
                k += 2;
                const cd expected = c.expected(z, w);
                if (!std::isfinite(std::abs(expected))) continue;
                EXPECT_TRUE(close(got, expected, tolerance))
                    << c.name << " at z = " << describe(z) << (c.binary ? " w = " + describe(w) : "") << ": got "
                    << describe(got) << ", std::complex gives " << describe(expected);
            }
        }
    }
}

TEST_F(ComplexPrelude, SpecialValues) {
    // Each row: an expression of the prelude, and its value (NaN: not finite).
    const double not_finite = std::nan("");
    const struct {
        const char* expression;
        cd expected;
    } rows[] = {
        {"cpow((real2_t)(0,0), (real2_t)(0,0))", {0, 0}},
        {"cpow((real2_t)(0,0), (real2_t)(2,1))", {0, 0}},
        {"cpow((real2_t)(0,0), (real2_t)(-1,0))", {0, 0}},
        {"cpow((real2_t)(-0.0,0.0), (real2_t)(-1,0))", {0, 0}},
        {"cpow((real2_t)(2,0), (real2_t)(0,0))", {1, 0}},
        {"csqrt((real2_t)(-4,0))", {0, 2}},
        {"csqrt((real2_t)(-4,-0.0))", {0, 2}},  // -0 >= 0 as well
        {"csqrt((real2_t)(0,0))", {0, 0}},
        {"cdiv((real2_t)(1,1), (real2_t)(0,0))", {not_finite, not_finite}},
        {"crecip((real2_t)(0,0))", {not_finite, not_finite}},
        {"clog((real2_t)(0,0))", {not_finite, 0}},
        {"cround((real2_t)(2.5,-2.5))", {3, -3}},
    };
    for (int precision : {0, 1}) {
        SCOPED_TRACE(precision == 1 ? "double" : "single");
        std::vector<std::string> expressions;
        for (const auto& row : rows) expressions.push_back(row.expression);
        const std::vector<cd> v = evaluate(expressions, precision);
        for (size_t i = 0; i < std::size(rows); ++i) {
            const double parts[2] = {rows[i].expected.real(), rows[i].expected.imag()};
            for (int part = 0; part < 2; ++part) {
                const double got = part == 0 ? v[i].real() : v[i].imag();
                if (std::isnan(parts[part])) {
                    EXPECT_FALSE(std::isfinite(got)) << rows[i].expression << " part " << part << ": " << got;
                } else {
                    EXPECT_EQ(got, parts[part]) << rows[i].expression << " part " << part;
                }
            }
        }
    }
}

// Exactly on a branch cut the prelude's one zero counts as +0: C99 then takes
// the value approached from above a cut on the real axis and from the right of
// a cut on the imaginary axis, as std::complex with a +0.0 part does. A zero
// part written -0, as -z or conj(z) give it, is the same zero.
TEST_F(ComplexPrelude, OnTheirCutsInverseFunctionsTakeTheSideOfPositiveZero) {
    std::vector<std::string> expressions;
    std::vector<cd> expected;
    for (const Cut& cut : cuts()) {
        for (const cd& z : cut.points) {
            const cd negative_zero(z.real() == 0 ? -0.0 : z.real(), z.imag() == 0 ? -0.0 : z.imag());
            for (const cd& written : {z, negative_zero}) {
                expressions.push_back(call(cut.name, written));
                expected.push_back(direct_case(cut.name).expected(z, z));
            }
        }
    }
    expect_std_complex_values(expressions, expected, 1e-6, 1e-12);
}

// The same sides worked by hand: 1.5668 = acosh(2.5) = log(2.5 + sqrt(5.25)),
// 0.4236 = atanh(0.4) = log(7/3) / 2, 1.5708 = pi/2.
TEST_F(ComplexPrelude, OnTheirCutsInverseFunctionsGiveValuesWorkedByHand) {
    const struct {
        const char* name;
        cd z;
        cd expected;
    } rows[] = {
        {"cacos", {2.5, 0}, {0, -1.5668}},          {"cacos", {-2.5, 0}, {3.1416, -1.5668}},
        {"casin", {2.5, 0}, {1.5708, 1.5668}},      {"casin", {-2.5, 0}, {-1.5708, 1.5668}},
        {"catanh", {2.5, 0}, {0.4236, 1.5708}},     {"catanh", {-2.5, 0}, {-0.4236, 1.5708}},
        {"catan", {0, 2.5}, {1.5708, 0.4236}},      {"catan", {0, -2.5}, {1.5708, -0.4236}},
        {"casinh", {0, -2.5}, {1.5668, -1.5708}},   {"casinh", {0, 2.5}, {1.5668, 1.5708}},
        {"cacosh", {-2.5, 0}, {1.5668, 3.1416}},    {"cacosh", {0.5, 0}, {0, 1.0472}},
    };
    std::vector<std::string> expressions;
    for (const auto& row : rows) expressions.push_back(call(row.name, row.z));
    for (int precision : {0, 1}) {
        SCOPED_TRACE(precision == 1 ? "double" : "single");
        const std::vector<cd> got = evaluate(expressions, precision);
        for (size_t i = 0; i < std::size(rows); ++i) {
            EXPECT_NEAR(got[i].real(), rows[i].expected.real(), 1e-4) << expressions[i];
            EXPECT_NEAR(got[i].imag(), rows[i].expected.imag(), 1e-4) << expressions[i];
        }
    }
}

// 1e-9 and 1e-4 off each cut point, to either side, and off the positive real
// axis for csqrt, where its imaginary part is small beside the real one: the
// principal value on each side, each part to its own relative precision (a
// wrong side is off by more than 0.1). The distances as float rounds them, so
// that both precisions see the same points.
TEST_F(ComplexPrelude, NearTheirCutsEachPartKeepsItsPrecision) {
    std::vector<Cut> near = cuts();
    near.push_back({"csqrt", across_real_axis, {{4, 0}, {2, 0}, {0.5, 0}}});
    std::vector<std::string> expressions;
    std::vector<cd> expected;
    for (const Cut& cut : near) {
        for (const cd& point : cut.points) {
            for (double distance : {1e-9, 1e-4}) {
                for (double side : {1.0, -1.0}) {
                    const cd z = point + side * static_cast<double>(static_cast<float>(distance)) * cut.across;
                    expressions.push_back(call(cut.name, z));
                    expected.push_back(direct_case(cut.name).expected(z, z));
                }
            }
        }
    }
    expect_std_complex_values(expressions, expected, 2e-6, 1e-14, Agreement::EachPart);
}
