#pragma once
// The complex-number library of every generated program: arithmetic and the
// complex versions of the formula language's built-in functions, written on
// real_t and real2_t (x the real part, y the imaginary part), so the same text
// compiles in single and double precision. It goes right after the precision
// header; the expression translator writes calls to these functions by name.
//
// Functions, in text order (each returns real2_t):
//   cmul(a, b)  cdiv(a, b)  csin  ccos  csinh  ccosh  cexp  clog  csqrt
//   csqr  cpow(z, w)  ctan  ctanh  ccotan  ccotanh  casin  cacos  catan
//   casinh  cacosh  catanh  cabs_uf  ccabs_uf  cconj  cflip  cident  crecip
//   cceil  cfloor  ctrunc  cround
// cdiv and crecip have no guard against a zero divisor (the result is not
// finite); cpow of zero is zero for every exponent, and an integer exponent
// (up to 1024 in magnitude) is exact repeated multiplication. The inverse
// functions return principal values, as C99's casin, cacos, ... define them.
// The formula language has one zero: exactly on a branch cut, clog (and with
// it a non-integer cpow), csqrt and the inverse functions give the value for
// a +0 part, whether the part is +0 or -0: from above a cut on the real axis,
// from the right of one on the imaginary axis.

#include <string>

// The fixed prelude text, ending in a newline.
const std::string& complex_prelude_source();
