/*
 * Character tests for formula names, and a name order that ignores ASCII letter case so that sets
 * and maps treat every spelling as one key.
 */
#include "scene/formula_names.h"

#include <algorithm>

namespace {

// Only 'A'..'Z' change; bytes above 127 pass as they are.
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c == '@';
}

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

bool is_formula_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_called_name(const std::string& text, size_t end) {
    while (end < text.size() && text[end] != '\n' && is_formula_space(text[end])) ++end;
    return end < text.size() && text[end] == '(';
}

bool NameLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned char, so bytes above 127 sort after ASCII whatever the sign of
        // char.
        return static_cast<unsigned char>(lowered(x)) < static_cast<unsigned char>(lowered(y));
    });
}
