/*
 * Reads integers by hand and doubles through strtod. read_decimal gathers the sign and the digit
 * magnitude and flags overflow past 4294967295; parse_int32 and parse_uint32 then apply their own
 * limits and throw the messages std::stoi and std::stoul use.
 */
#include "scene/number_conversion.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {

struct SignedMagnitude {
    bool negative = false;
    uint64_t magnitude = 0;
    bool overflow = false;  // magnitude exceeded the 32-bit unsigned range
};

// Reads optional white space, an optional sign and decimal digits.
// The magnitude stops growing past 2^32 so long digit strings cannot wrap.
SignedMagnitude read_decimal(const std::string& text, const char* invalid_message) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    SignedMagnitude result;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        result.negative = text[i] == '-';
        ++i;
    }
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        // After overflow the remaining digits are still consumed, but the magnitude stays frozen;
        // it was at most 4294967295 before that last step, so one more multiply fits easily in 64
        // bits.
        if (result.overflow) continue;
        result.magnitude = result.magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
        if (result.magnitude > 0xFFFFFFFFull) result.overflow = true;
    }
    // Text without digits, such as "", "-" or "  +", throws even when a sign was read.
    if (digits == 0) throw std::invalid_argument(invalid_message);
    return result;
}

}  // namespace

int32_t parse_int32(const std::string& text) {
    const SignedMagnitude n = read_decimal(text, "invalid stoi argument");
    // The negative side allows one more: "-2147483648" is accepted, while "2147483648" is out of
    // range.
    const uint64_t limit = n.negative ? 2147483648ull : 2147483647ull;
    if (n.overflow || n.magnitude > limit) throw std::out_of_range("stoi argument out of range");
    // Negating in 64 bits avoids the overflow of negating 2147483648 as a 32-bit value.
    const int64_t value = n.negative ? -static_cast<int64_t>(n.magnitude) : static_cast<int64_t>(n.magnitude);
    return static_cast<int32_t>(value);
}

uint32_t parse_uint32(const std::string& text) {
    const SignedMagnitude n = read_decimal(text, "invalid stoul argument");
    if (n.overflow) throw std::out_of_range("stoul argument out of range");
    const uint32_t value = static_cast<uint32_t>(n.magnitude);
    // "-1" gives 4294967295 and "-4294967295" gives 1.
    return n.negative ? static_cast<uint32_t>(0u - value) : value;
}

double parse_double(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno only on a range error, so it is cleared first; ERANGE comes on overflow
    // and may come on underflow, and either throws.
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin) throw std::invalid_argument("invalid stod argument");
    if (errno == ERANGE) throw std::out_of_range("stod argument out of range");
    return value;
}
