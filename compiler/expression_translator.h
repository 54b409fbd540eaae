#pragma once
// Translation of one UF formula expression into OpenCL C text with its type
// (Real or Complex), by recursive descent over the tokens in a
// TranslationContext. The parse levels themselves are operations of the
// context (translation_context.h); this header adds the entry points.

#include <string>
#include <vector>

#include "compiler/builtin_tables.h"
#include "compiler/translation_context.h"

// A call of a built-in function (or of the function chosen for a function
// parameter) with already translated arguments; only the first argument counts.
TranslatedExpr translate_builtin_call(const BuiltinFunction& function, const std::vector<TranslatedExpr>& args);

// tokenize_expression(text), with the refusal of a text of too many tokens
// naming the context's formula.
std::vector<Token> tokenize_for(const TranslationContext& context, const std::string& text);

// Tokenizes `text` into the context (cursor at 0) and translates it as a
// condition: from the "||" level, so it never assigns. Both entry points refuse
// text left over after the expression (TranslationContext::refuse).
TranslatedExpr translate_condition(TranslationContext& context, const std::string& text);

// Tokenizes `text` into the context (cursor at 0) and translates it as a
// statement or return value, which may assign at its top level.
TranslatedExpr translate_assignment(TranslationContext& context, const std::string& text);
