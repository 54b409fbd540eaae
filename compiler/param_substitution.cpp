#include "compiler/param_substitution.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "scene/enum_index.h"
#include "scene/number_conversion.h"
#include "scene/string_utils.h"

namespace {

// An enumerated value: the index of the item it names, or the int it reads as.
// False when it is neither, so the caller treats it as a plain value.
bool substitute_enum_value(const ItemPositions& positions, const std::string& value, ParamSubstitution& out) {
    const std::optional<int64_t> position = enum_value_position(positions, value);
    if (!position) return false;
    out = {std::to_string(*position), ExprType::Real};
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Advances `i` over the digits at it; returns how many there were.
size_t skip_digits(const std::string& text, size_t& i) {
    const size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i - start;
}

// A decimal number as parameter files write it: a sign, digits with at most
// one point, and an exponent. Only such text (and the texts this file makes)
// may stand for a parameter in the program: any other value could carry code.
bool is_decimal_number(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = skip_digits(text, i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skip_digits(text, i);
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (skip_digits(text, i) == 0) return false;
    }
    return i == text.size();
}

ParamSubstitution not_understood(const std::string& value) { return {value, ExprType::Real, false}; }

// A "re/im" value: complex unless the imaginary part is zero. The parts are
// copied as written; only the imaginary part is read, to test it for zero.
ParamSubstitution substitute_complex_value(const std::string& value) {
    const size_t slash = value.find('/');
    const std::string real_text = value.substr(0, slash);
    const std::string imag_text = value.substr(slash + 1);
    if (!is_decimal_number(trim(real_text)) || !is_decimal_number(trim(imag_text))) return not_understood(value);
    double imag = 0.0;
    try {
        imag = parse_double(imag_text);
    } catch (const std::logic_error&) {
        return not_understood(value);
    }
    if (imag == 0.0) return {real_text, ExprType::Real};
    return {"(real2_t)((real_t)" + real_text + ", (real_t)" + imag_text + ")", ExprType::Complex};
}

ParamSubstitution substitute_plain_value(const std::string& value) {
    const std::string lower = to_lower(trim(value));
    if (lower == "yes" || lower == "true") return {"1", ExprType::Real};
    if (lower == "no" || lower == "false") return {"0", ExprType::Real};
    if (is_decimal_number(trim(value))) return {value, ExprType::Real};
    return not_understood(value);
}

// The substitution of one value; `positions` hold it when it has an
// enumeration list, and are null otherwise.
ParamSubstitution substitute_value(const ItemPositions* positions, const std::string& value) {
    ParamSubstitution enumerated;
    if (positions && substitute_enum_value(*positions, value, enumerated)) return enumerated;
    if (value.find('/') != std::string::npos) return substitute_complex_value(value);
    return substitute_plain_value(value);
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Splits at every "||" outside parentheses; each alternative trimmed.
std::vector<std::string> split_top_level_or(const std::string& text) {
    std::vector<std::string> alternatives;
    int depth = 0;
    size_t cut = 0;
    size_t i = 0;
    while (i + 1 < text.size()) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (depth == 0 && text[i] == '|' && text[i + 1] == '|') {
            alternatives.push_back(trim(text.substr(cut, i - cut)));
            cut = i + 2;
            i = cut;
        } else {
            ++i;
        }
    }
    alternatives.push_back(trim(text.substr(cut)));
    return alternatives;
}

// How many enclosing pairs of parentheses to strip: pair j (counted from the
// outside) goes while the text left after the outer j pairs begins with "(",
// ends with ")" and its first "(" stays open up to its last character. One
// pass: the depth counted from position j is the depth from the start minus
// the depth before j, and the windows of successive pairs nest, so their
// lowest depths are gathered from the innermost window outwards.
size_t enclosing_pair_count(const std::string& text) {
    const size_t n = text.size();
    size_t pairs = 0;
    while (n - 2 * pairs >= 2 && text[pairs] == '(' && text[n - 1 - pairs] == ')') ++pairs;
    if (pairs == 0) return 0;

    std::vector<int> depth(n);  // depth after each character, counted from the start
    int level = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '(') ++level;
        if (text[i] == ')') --level;
        depth[i] = level;
    }
    // Window of pair j: positions j to n - 2 - j.
    int lowest = *std::min_element(depth.begin() + (pairs - 1), depth.begin() + (n - pairs));
    size_t count = pairs;
    for (size_t j = pairs; j-- > 0;) {
        lowest = std::min({lowest, depth[j], depth[n - 2 - j]});
        const int before = j == 0 ? 0 : depth[j - 1];
        if (lowest <= before) count = j;
    }
    return count;
}

}  // namespace

ParamMap build_param_substitutions(const std::map<std::string, std::string>& params,
                                   const std::map<std::string, std::vector<std::string>>& enums) {
    // Each layer holds its own copy of its formula's lists, and a list may hold
    // millions of items: the values named by a list's parameters (several may
    // name one list in other letter cases) are placed in one pass over it.
    const EnumListsByName lists = index_enum_names(enums);
    std::map<const EnumList*, ItemPositions> positions;
    for (const auto& [name, value] : params) {
        if (const EnumList* list = find_enum_list(lists, name)) positions[list].emplace(value, 0);
    }
    for (auto& [list, placed] : positions) find_item_positions(*list, placed);

    ParamMap map;
    for (const auto& [name, value] : params) {
        const EnumList* list = find_enum_list(lists, name);
        map.emplace("@" + name, substitute_value(list ? &positions.at(list) : nullptr, value));
    }
    return map;
}

int parse_test_selector(const std::string& alternative) {
    const size_t at = alternative.find("@test");
    if (alternative.size() < 5 || at == std::string::npos) return -1;
    size_t pos = at + 5;
    while (pos < alternative.size() && is_space(alternative[pos])) ++pos;
    if (pos + 1 >= alternative.size() || alternative[pos] != '=' || alternative[pos + 1] != '=') return -1;
    pos += 2;
    while (pos < alternative.size() && is_space(alternative[pos])) ++pos;
    if (pos >= alternative.size() || !std::isdigit(static_cast<unsigned char>(alternative[pos]))) return -1;
    return parse_int32(alternative.substr(pos));
}

std::string select_bailout_alternative(const std::string& bailout_text, int test_index) {
    if (bailout_text.size() < 5 || bailout_text.find("@test") == std::string::npos) return bailout_text;

    std::string chosen;
    bool found = false;
    for (const std::string& alternative : split_top_level_or(bailout_text)) {
        const int selector = parse_test_selector(alternative);
        // An alternative without a selector (-1) is never chosen, whatever the index.
        if (selector >= 0 && selector == test_index) {
            chosen = alternative;
            found = true;
            break;
        }
    }
    if (!found) return bailout_text;

    // No trimming in between: a blank just inside the parentheses stops the stripping.
    const size_t pairs = enclosing_pair_count(chosen);
    chosen = chosen.substr(pairs, chosen.size() - 2 * pairs);

    const size_t and_pos = chosen.find("&&");
    if (chosen.size() >= 2 && and_pos != std::string::npos) return trim(chosen.substr(and_pos + 2));
    return chosen;
}
