#pragma once
// Formula entries: the body of a fractal formula, a colouring or a
// transformation becomes the texts and tables of the scene records. Static
// conditions (if-chains on enumerated parameters compared with quoted items)
// are decided here against the scene's parameter values; everything else stays
// text for the kernel compiler. Malformed text mostly stays as written for the
// compiler to judge; what would vanish here unseen throws std::runtime_error.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "scene/load_budget.h"
#include "scene/scene.h"

// The formula texts that a scene's layers carry may not come to more than
// this in total; a line joined from continued lines is refused as soon as it
// alone grows past it.
constexpr size_t max_layer_text_size = size_t(16) << 20;

using ParamValues = std::map<std::string, std::string>;
using EnumLists = std::map<std::string, std::vector<std::string>>;
using SectionMap = std::map<std::string, std::string>;

// Fills init, loop, bailout, enums, user_functions and test_index of `layer`,
// whose params already hold the scene's values. The bailout's lines are
// joined with a blank between them; a statement keyword in it is refused.
// What it builds counts against `budget` as it goes (without one, against a
// budget of its own).
void parse_fractal_formula(const std::string& body, Layer& layer, LoadBudget& budget);
void parse_fractal_formula(const std::string& body, Layer& layer);

// Fills init, loop, final and enums of `coloring`, whose params already hold
// the scene's values; counts like parse_fractal_formula.
void parse_coloring_formula(const std::string& body, ColoringFormula& coloring, LoadBudget& budget);
void parse_coloring_formula(const std::string& body, ColoringFormula& coloring);

// The sections named in `names` (lower case) as a map from name to text, one
// line per statement. Headers are recognised in any letter case. The header of
// a section not in `names` ends the section before it, and its lines are
// dropped.
SectionMap split_sections(const std::string& body, const std::vector<std::string>& names);

// The texts between pairs of double quotes, in order.
std::vector<std::string> extract_quoted_strings(const std::string& text);

// Adds the enumeration lists of the param and func blocks of a "default"
// section to `enums`, counting each line's items against `budget` before they
// are built.
void collect_enum_lists(const std::string& text, EnumLists& enums, LoadBudget& budget);
void collect_enum_lists(const std::string& text, EnumLists& enums);

// The section with its static if-chains decided and their keyword lines
// removed. if, elseif, else and endif count in any letter case. Throws
// std::runtime_error for an endif without an open if, a static if never
// closed, and an else or elseif after a static chain's else.
std::string resolve_static_ifs(const std::string& text, const ParamValues& params, const EnumLists& enums);

// Decides a static condition: comparisons @name == "item" and @name != "item",
// joined by !, &&, || and parentheses. Anything else in it counts as false.
bool eval_static_condition(const ParamValues& params, const EnumLists& enums, const std::string& condition);

// Moves every func ... endfunc block of `text` into `functions` and returns
// the remaining lines; each header's parameters count against `budget` before
// they are built. Throws std::runtime_error for a func never closed, a func
// inside another, and a name that `functions` already holds, letter case
// ignored.
std::string extract_user_functions(const std::string& text, std::vector<UserFunction>& functions,
                                   LoadBudget& budget);
std::string extract_user_functions(const std::string& text, std::vector<UserFunction>& functions);

// A trimmed line as its keywords are recognised: a trailing ';' comment
// (outside double quotes) cut off, and trimmed again.
std::string keyword_text(const std::string& trimmed_line);
