#pragma once
// Cutting of one formula expression into tokens.

#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/translation_context.h"

// Expressions of more tokens than this are refused. Real formulas write a few
// hundred at most; the OpenCL compiler recurses once per operator of a chain,
// and every program text passes through it.
constexpr size_t max_expression_tokens = 10000;

struct TooManyTokens : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Tokens of the whole text, always ending with exactly one End token (empty
// text). Nothing is dropped that could change a name: a quoted text is one
// Text token, and characters outside the formula language join the name they
// touch (or form an Identifier of their own), which the parser refuses. A ";"
// ends the text as a comment; "!" not followed by "=" is the logical-not
// operator. Throws TooManyTokens for a text of more than max_expression_tokens
// tokens (tokenize_for names the formula in that refusal).
std::vector<Token> tokenize_expression(const std::string& text);
