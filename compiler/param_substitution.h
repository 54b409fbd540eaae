#pragma once
// The texts that replace a formula's "@" parameters, and the choice of the one
// bailout condition that belongs to a layer's "@test" selection.

#include <map>
#include <string>
#include <vector>

#include "compiler/translation_types.h"

// Parameter map of one translation context: "@" + name as the scene spells it,
// to the OpenCL text and type that stand for it. Only parameters the scene gives
// a value have an entry.
using ParamMap = std::map<std::string, ParamSubstitution>;

// Builds the parameter map from the scene's values (`params`, name to value text)
// and the formula's enumeration lists (`enums`, name to items in declaration
// order; pass an empty map for a transform). An enumerated value becomes its item
// index (or the int it reads as); "a/b" of two decimal numbers becomes a real2_t
// (or the real part alone when the imaginary part is zero); yes/true and
// no/false (any case) become 1 and 0; a decimal number is copied as written.
// Any other value is marked not understood (ParamSubstitution::understood),
// for the translator to refuse where a formula uses it. Never throws.
ParamMap build_param_substitutions(const std::map<std::string, std::string>& params,
                                   const std::map<std::string, std::vector<std::string>>& enums);

// The number after the first "@test" and "==" of `alternative`, or -1 when there
// is none (or it is negative). Throws std::out_of_range ("stoi argument out of
// range") for a number beyond the int range.
int parse_test_selector(const std::string& alternative);

// Of a bailout text whose top-level "||" alternatives are guarded by
// "@test == N &&", the condition of the alternative with N == test_index, its
// guard and enclosing parentheses removed. Without "@test", or when no
// alternative matches, the text is returned unchanged. Lets the out-of-range
// exception of parse_test_selector through.
std::string select_bailout_alternative(const std::string& bailout_text, int test_index);
