#pragma once
// Renaming of a formula's own variables in its source text, before it is
// translated: the formula, the colourings and the transforms of one layer all
// land in one generated function, next to that function's own variables, and a
// name renamed in the source can never be confused with a name that the
// translation itself writes (the iteration counter that "#numiter" stands for,
// a helper such as dot or length).

#include <string>

#include "scene/formula_names.h"

// `text` with every variable whose name is a key of `renames`, spelt in any
// letter case, replaced by the key's value.
// Parameters (@name), built-in names (#name), numbers, quoted texts, comments
// and called names (a name followed by "(") are left as written.
std::string rename_variables(const std::string& text, const NameMap<std::string>& renames);
