#pragma once
// The characters of formula names, calls of them, and containers of them.
// The formula language does not tell letter case apart in any name: "Zz",
// "zz" and "ZZ" are one variable, "@Bailout" is the parameter the scene
// writes as p_bailout. A set or map keyed by such names orders them with
// NameLess, and finds every spelling under the one it holds.

#include <map>
#include <set>
#include <string>

// A name starts with an ASCII letter, '_', or the '#' of a built-in name or
// the '@' of a parameter, and goes on with those and digits. The tokenizer and
// every scan of formula text for names read names alike through these two.
bool is_name_start(char c);
bool is_name_char(char c);

// The white space between the tokens of formula text: blank, tab, line feed,
// vertical tab, form feed, carriage return.
bool is_formula_space(char c);

// True when the name that ends at `end` of `text` is called: followed by '(',
// with only white space of one line (no line feed) between, as the tokenizer
// reads a call within a statement.
bool is_called_name(const std::string& text, size_t end);

// Compares two names byte by byte with ASCII 'A'..'Z' taken as 'a'..'z'.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

using NameSet = std::set<std::string, NameLess>;

template <typename Value>
using NameMap = std::map<std::string, Value, NameLess>;
