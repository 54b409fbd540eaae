#pragma once
// Cutting of one formula expression into tokens.

#include <string>
#include <vector>

#include "compiler/translation_context.h"

// Tokens of the whole text, always ending with exactly one End token (empty
// text). Characters outside the token set are dropped; "!" not followed by "="
// is the logical-not operator.
std::vector<Token> tokenize_expression(const std::string& text);
