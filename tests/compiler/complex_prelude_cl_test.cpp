// Every function of the complex prelude, run on the device in both precisions
// and compared with std::complex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <complex>
#include <functional>
#include <sstream>

#include "compiler/complex_prelude.h"
#include "tests/support/opencl_harness.h"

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

std::string real_literal(double v) {
    std::ostringstream out;
    out.precision(17);
    out << "(real_t)" << v;
    return out.str();
}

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

// Agreement relative to the size of the expected value (absolute below 1).
bool close(cd got, cd expected, double tolerance) {
    return std::abs(got - expected) <= tolerance * std::max(1.0, std::abs(expected));
}

std::string describe(cd v) {
    std::ostringstream out;
    out.precision(9);
    out << "(" << v.real() << ", " << v.imag() << ")";
    return out.str();
}

}  // namespace

TEST(ComplexPrelude, AgreesWithStdComplexInBothPrecisions) {
    const size_t per_point = direct_cases().size();
    for (int precision : {0, 1}) {
        SCOPED_TRACE(precision == 1 ? "double" : "single");
        // In float the inverse functions lose about 1e-5 (relative) at |z| near 13,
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

TEST(ComplexPrelude, SpecialValues) {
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
        std::string source = probe_precision_header(precision) + complex_prelude_source() +
                             "__kernel void probe(__global real_t * out) {\n    real2_t r;\n";
        for (const auto& row : rows) source += std::string("    r = ") + row.expression + "; *out++ = r.x; *out++ = r.y;\n";
        source += "}\n";
        const std::vector<double> v = run_probe(source, "probe", precision, 2 * std::size(rows));
        for (size_t i = 0; i < std::size(rows); ++i) {
            const double parts[2] = {rows[i].expected.real(), rows[i].expected.imag()};
            for (int part = 0; part < 2; ++part) {
                const double got = v[2 * i + part];
                if (std::isnan(parts[part])) {
                    EXPECT_FALSE(std::isfinite(got)) << rows[i].expression << " part " << part << ": " << got;
                } else {
                    EXPECT_EQ(got, parts[part]) << rows[i].expression << " part " << part;
                }
            }
        }
    }
}
