#pragma once
// Number conversions of scene and formula text. Each skips leading white space,
// converts the longest leading number and ignores the rest. Failures throw
// std::invalid_argument / std::out_of_range with the texts users see
// ("invalid stoi argument", "stoi argument out of range", ...), and the integer
// conversions keep 32-bit ranges on every platform.

#include <cstdint>
#include <string>

int32_t parse_int32(const std::string& text);     // signed 32-bit range
uint32_t parse_uint32(const std::string& text);   // magnitude up to 4294967295; '-' negates modulo 2^32
double parse_double(const std::string& text);     // range of a double
