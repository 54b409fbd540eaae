#pragma once
// Cutting of one formula expression into tokens.

#include <string>
#include <vector>

#include "compiler/translation_context.h"

// Expressions of more tokens than this are refused. Real formulas write a few
// hundred at most; the OpenCL compiler recurses once per operator of a chain,
// and every program text passes through it.
constexpr size_t max_expression_tokens = 10000;

// Tokens of the whole text, always ending with exactly one End token (empty
// text). Characters outside the token set are dropped; "!" not followed by "="
// is the logical-not operator. Throws std::runtime_error for a text of more
// than max_expression_tokens tokens.
std::vector<Token> tokenize_expression(const std::string& text);
