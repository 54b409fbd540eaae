/*
 * Keeps the complex helpers of the generated OpenCL programs as one raw string, returned by
 * complex_prelude_source. Values are real2_t pairs with x the real and y the imaginary part, and
 * fractional constants are cast through real_t. The text declares neither real_t nor real2_t, so
 * both must be defined before it for it to compile. The elementary functions rest on the maths
 * library, and the inverse functions rest on csqrt and clog, with explicit answers on their branch
 * cuts. cmul, cdiv, csqr and the part-wise helpers carry no noinline mark.
 */
#include "compiler/complex_prelude.h"

namespace {

// Fractional constants are cast to real_t; integer literals convert exactly in
// either precision and stand bare.
const char* const prelude_text = R"CL(// Complex arithmetic on real2_t: x is the real part, y the imaginary part.
// The functions built on the maths library are kept out of line: inlined,
// every call would bring its own copies of the library's sin, cosh, log, ...
// bodies, and PoCL's compile of a kernel grows much faster than its code (a
// loop section of 250 statements calling sin took 10 s to build inlined,
// 0.5 s out of line).
real2_t cmul(real2_t a, real2_t b) {
    return (real2_t)(a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
}

real2_t cdiv(real2_t a, real2_t b) {
    real_t d = dot(b, b);
    return (real2_t)(a.x * b.x + a.y * b.y, a.y * b.x - a.x * b.y) / d;
}

__attribute__((noinline)) real2_t csin(real2_t z) {
    return (real2_t)(sin(z.x) * cosh(z.y), cos(z.x) * sinh(z.y));
}

__attribute__((noinline)) real2_t ccos(real2_t z) {
    return (real2_t)(cos(z.x) * cosh(z.y), -sin(z.x) * sinh(z.y));
}

__attribute__((noinline)) real2_t csinh(real2_t z) {
    return (real2_t)(sinh(z.x) * cos(z.y), cosh(z.x) * sin(z.y));
}

__attribute__((noinline)) real2_t ccosh(real2_t z) {
    return (real2_t)(cosh(z.x) * cos(z.y), sinh(z.x) * sin(z.y));
}

__attribute__((noinline)) real2_t cexp(real2_t z) {
    return exp(z.x) * (real2_t)(cos(z.y), sin(z.y));
}

// The formula language has one zero, which counts as +0. A -0 imaginary part,
// as -z, conj(z) or -2*z give on the real axis, must not move a value to the
// other side of the cut: adding +0 turns -0 into +0 and leaves every other
// value as it is.
__attribute__((noinline)) real2_t clog(real2_t z) {
    return (real2_t)(log(length(z)), atan2(z.y + (real_t)0.0, z.x));
}

// The part that does not cancel comes from |z| + |x|, the other is y over
// twice it: sqrt(0.5 (|z| - |x|)) loses every digit near the real axis. Both
// parts are 0 at z = 0 and where 0.5 (|z| + |x|) underflows.
__attribute__((noinline)) real2_t csqrt(real2_t z) {
    real_t s = z.y >= 0 ? 1 : -1;
    real_t t = sqrt((real_t)0.5 * (length(z) + fabs(z.x)));
    if (t == (real_t)0.0) return (real2_t)(0,0);
    real_t u = fabs(z.y) / ((real_t)2.0 * t);
    return z.x >= 0 ? (real2_t)(t, s * u) : (real2_t)(u, s * t);
}

real2_t csqr(real2_t z) {
    return (real2_t)(z.x * z.x - z.y * z.y, (real_t)2.0 * z.x * z.y);
}

// Integer exponents go by repeated multiplication: exp(w log z) gives a real
// base on the negative axis an imaginary part of rounding size, which an
// orbit such as z^2 + c then grows until it escapes. Squaring first and
// multiplying by z after (left to right over the bits) makes z^2 exactly
// sqr(z) and z^3 exactly z*z*z.
__attribute__((noinline)) real2_t cpow(real2_t z, real2_t w) {
    if (dot(z, z) == (real_t)0.0) return (real2_t)(0,0);
    if (w.y == (real_t)0.0 && w.x == floor(w.x) && fabs(w.x) <= (real_t)1024.0) {
        int n = (int)fabs(w.x);
        if (n == 0) return (real2_t)(1,0);
        int bit = 1;
        while (bit * 2 <= n) bit *= 2;
        real2_t p = z;
        for (bit /= 2; bit > 0; bit /= 2) {
            p = csqr(p);
            if ((n & bit) != 0) p = cmul(p, z);
        }
        return w.x < (real_t)0.0 ? cdiv((real2_t)(1,0), p) : p;
    }
    return cexp(cmul(w, clog(z)));
}

__attribute__((noinline)) real2_t ctan(real2_t z) {
    return cdiv(csin(z), ccos(z));
}

__attribute__((noinline)) real2_t ctanh(real2_t z) {
    return cdiv(csinh(z), ccosh(z));
}

__attribute__((noinline)) real2_t ccotan(real2_t z) {
    return cdiv(ccos(z), csin(z));
}

__attribute__((noinline)) real2_t ccotanh(real2_t z) {
    return cdiv(ccosh(z), csinh(z));
}

// Exactly on a branch cut casin, catan, casinh and catanh cannot leave the
// side to their formulas: the zero part of an intermediate such as 1 - z*z no
// longer tells from which side z came, and csqrt and clog then take the same
// side at both ends of the cut. The formula language has one zero, which
// counts as +0, so a cut gives C99's value for +0: the limit from above a cut
// on the real axis, from the right of one on the imaginary axis.
__constant real_t half_pi = (real_t)1.57079632679489661923;

// Cut: the real axis beyond -1 and 1.
__attribute__((noinline)) real2_t casin(real2_t z) {
    if (z.y == 0 && fabs(z.x) > 1) return (real2_t)(copysign(half_pi, z.x), acosh(fabs(z.x)));
    real2_t iz = (real2_t)(-z.y, z.x);
    real2_t s = csqrt((real2_t)(1,0) - cmul(z, z));
    real2_t l = clog(iz + s);
    return (real2_t)(l.y, -l.x);
}

// Cut: the real axis beyond -1 and 1. Off the cut, from the roots of 1 - z
// and 1 + z: the principal value (real part in [0, pi]), each part without
// cancellation; pi/2 - asin z would lose the digits of a real part near 0,
// beside the cut beyond 1.
__attribute__((noinline)) real2_t cacos(real2_t z) {
    if (z.y == 0 && fabs(z.x) > 1) return (real2_t)(half_pi, 0) - casin(z);
    real2_t a = csqrt((real2_t)(1,0) - z);
    real2_t b = csqrt((real2_t)(1,0) + z);
    return (real2_t)((real_t)2.0 * atan2(a.x, b.x), asinh(b.x * a.y - b.y * a.x));
}

// Cut: the imaginary axis beyond -i and i.
__attribute__((noinline)) real2_t catan(real2_t z) {
    if (z.x == 0 && fabs(z.y) > 1) return (real2_t)(half_pi, atanh(1 / z.y));
    real2_t l = clog(cdiv((real2_t)(0,1) + z, (real2_t)(0,1) - z));
    return (real2_t)(-(real_t)0.5 * l.y, (real_t)0.5 * l.x);
}

// Cut: the imaginary axis beyond -i and i.
__attribute__((noinline)) real2_t casinh(real2_t z) {
    if (z.x == 0 && fabs(z.y) > 1) return (real2_t)(acosh(fabs(z.y)), copysign(half_pi, z.y));
    return clog(z + csqrt(cmul(z, z) + (real2_t)(1,0)));
}

// From the roots of z - 1 and z + 1 rather than of z*z - 1, whose single root
// takes the wrong sign where Re z < 0: the principal value (real part at least
// 0, imaginary part in [-pi, pi]), each part without cancellation, where a
// logarithm of a value near 1 would lose the digits of a real part near 0.
// On the cut, the real axis below 1, the two roots already give the value
// from above.
__attribute__((noinline)) real2_t cacosh(real2_t z) {
    real2_t a = csqrt(z - (real2_t)(1,0));
    real2_t b = csqrt(z + (real2_t)(1,0));
    return (real2_t)(asinh(a.x * b.x + a.y * b.y), (real_t)2.0 * atan2(a.y, b.x));
}

// Cut: the real axis beyond -1 and 1.
__attribute__((noinline)) real2_t catanh(real2_t z) {
    if (z.y == 0 && fabs(z.x) > 1) return (real2_t)(atanh(1 / z.x), half_pi);
    return (real_t)0.5 * clog(cdiv((real2_t)(1,0) + z, (real2_t)(1,0) - z));
}

real2_t cabs_uf(real2_t z) {
    return (real2_t)(fabs(z.x), fabs(z.y));
}

real2_t ccabs_uf(real2_t z) {
    return (real2_t)(length(z), 0);
}

real2_t cconj(real2_t z) {
    return (real2_t)(z.x, -z.y);
}

real2_t cflip(real2_t z) {
    return (real2_t)(z.y, z.x);
}

real2_t cident(real2_t z) {
    return z;
}

real2_t crecip(real2_t z) {
    return cdiv((real2_t)(1,0), z);
}

real2_t cceil(real2_t z) {
    return (real2_t)(ceil(z.x), ceil(z.y));
}

real2_t cfloor(real2_t z) {
    return (real2_t)(floor(z.x), floor(z.y));
}

real2_t ctrunc(real2_t z) {
    return (real2_t)(trunc(z.x), trunc(z.y));
}

real2_t cround(real2_t z) {
    return (real2_t)(round(z.x), round(z.y));
}

)CL";

}  // namespace

// cpow returns 0 for z = 0 before it looks at w, so 0^0 and 0^-1 also give 0. For w = 5 the top
// bit is 4. The loop squares to z^2 (bit 2 is clear), then squares to z^4 and multiplies by z for
// bit 1, giving z^5. For w = -2 it returns 1/(z*z) through cdiv. A fractional exponent, one with
// an imaginary part or one above 1024 in size goes through cexp(w * clog z).
const std::string& complex_prelude_source() {
    // In the text copied here, csqrt(3+4i) has t = sqrt(0.5*(5+3)) = 2 and u = 4/(2*2) = 1, giving
    // 2+i. csqrt(-4) has t = 2 and u = 0, and because x < 0 the parts swap, giving 2i. On the
    // cuts, casin(2) is (pi/2, acosh 2), catan(2i) is (pi/2, atanh 0.5), and cacos is pi/2 minus
    // casin. ccabs_uf puts |z| in the real part, while cabs_uf takes the absolute value of each
    // part.
    static const std::string text = prelude_text;
    // The static is built once, so the returned reference stays valid for the rest of the program.
    return text;
}
