#pragma once
// Translation of UF formula sections, one statement per line, into OpenCL C
// statement lines (each indented by four blanks and ending in "\n").

#include <memory>
#include <string>
#include <vector>

#include "compiler/translation_context.h"
#include "scene/scene.h"

// The translated statement lines of one colouring. init begins with the
// zero-initialised declarations of every variable the colouring declares in
// any of its sections, so it must stand in the scope that encloses the loop
// and final code (the generated function's outer scope). variables names
// them, so that a caller placing two colourings in one scope can rename them.
struct TranslatedColoring {
    std::string init;
    std::string loop;
    std::string final;
    std::vector<std::string> variables;
};

// Limits of formula text. PoCL's build of a scene's program takes time that
// grows with each layer's code faster than linearly; measured on an 8-core
// CPU (kernel cache off; an image of more than one tile has the program
// compiled once more, for tiles at an offset):
//   the largest scene of plain arithmetic within the limits
//   (20 layers, 10000 statements, 256 loops, 250 KB of statements)    6 s
//   256 KiB of plain arithmetic in one layer                          9-10 s
//   two layers of two full sections of statements calling sin         3 s
// Beyond them, 512 KiB of arithmetic in one layer takes 20 s and 1 MiB 77 s.
// Real formulas write well under 100 statements per section, and a scene of
// 12 layers of them comes to about 2900 statements and 140 KB. A call of a
// user function counts the statements of its body, although the compiler
// builds the body only once.
constexpr size_t max_section_statements = 250;
constexpr size_t max_scene_statements = 10000;   // all sections and user functions of a scene
constexpr size_t max_scene_loops = 256;          // while and repeat loops of a scene
constexpr size_t max_scene_text = size_t(256) << 10;  // bytes of translated statement lines of a scene
constexpr size_t max_user_functions = 256;       // of one formula
constexpr size_t max_block_depth = 64;           // if, while and repeat blocks within each other
constexpr size_t max_statement_text = size_t(1) << 20;  // bytes of one statement, continuation lines joined

// Statement lines of one section; empty for an empty section. A call of a
// user function counts as many statements and loops as its size
// (UserFunctionInfo::size) towards the section's and the scene's limits.
// Every closing keyword (elseif, else, endif, endwhile, until, endfunc) must
// close the innermost open block, of its own kind, and every block must close
// within the section; "return" (before a blank, a tab or "(") gives a value
// and stands only in a user function, and a function header stands in none of
// the sections. Refuses (TranslationContext::refuse) any other text, a
// section beyond max_section_statements statements or max_block_depth nested
// blocks, a statement beyond max_statement_text bytes, and text that takes
// the composition's budget (context.budget) beyond max_scene_statements,
// max_scene_loops or max_scene_text.
// Variables are not declared where they are first assigned: each new variable
// is added to context.hoisted (and to declared and var_types) and the
// statement becomes a plain assignment. The caller writes
// hoisted_declarations(context) once, at the top of the scope that holds all
// sections translated with the context. The assigned names of the section are
// added to context.entry_names first.
std::string translate_statements(TranslationContext& context, const std::string& section_text);

// Decides, before a group of sections is translated with `context`, the type
// of every variable that the group declares implicitly: the sections are
// translated on copies of the context, round after round, until the type that
// all assignments to each variable give stays the same (x = 0 in init and
// x = x^2 + c in the loop make x complex from its declaration on). The
// sections' assigned names join context.entry_names.
void decide_variable_types(TranslationContext& context, const std::vector<std::string>& sections);

// The declaration lines of context.hoisted, each initialised to zero, e.g.
// "    real_t x = 0;\n", "    real2_t w = (real2_t)(0.0, 0.0);\n", "    int n = 0;\n".
std::string hoisted_declarations(const TranslationContext& context);

// Creates or overwrites user_functions[name]. An empty emitted_name stands for name.
void register_user_function(TranslationContext& context, const std::string& name, ExprType return_type,
                            const std::vector<ExprType>& argument_types, const std::string& emitted_name);

// Registers every function of the list under prefix + name (return and
// argument types Complex for "complex", otherwise Real). A function name that
// is no plain name, and more than max_user_functions functions, are refused
// (TranslationContext::refuse).
void register_user_functions(TranslationContext& context, const std::vector<UserFunction>& functions,
                             const std::string& prefix);

// Prepares the context of one formula-defined function's body: each parameter
// (refused unless its name is a plain name) becomes a declared variable
// (Complex for "complex", otherwise Real) and the function's return type is
// recorded, so that a real value returned from a complex function is widened
// to (value, 0). The function counts as one statement of the budget.
void declare_function_parameters(TranslationContext& context, const UserFunction& function);

// A user function's body as translated with its own context: the function's
// own statements (the function itself counts as one) and loops, and the user
// functions that the body calls, with the number of calls of each.
struct FunctionBodySize {
    InlinedSize own;
    size_t body_statements = 0;
    NameMap<size_t> calls;
};
FunctionBodySize body_size(const TranslationContext& body_context);

// The size of one call of each user function of a formula, given the bodies
// of all of them: the function's own size and, for each call in its body, the
// size of the function called, so that nested calls multiply. Charges what
// the calls inside the bodies add to context.budget and to each body's
// section, refusing (context.refuse) as soon as a limit is passed.
NameMap<InlinedSize> inline_user_functions(const TranslationContext& context,
                                           const NameMap<FunctionBodySize>& bodies);

// Translates a colouring's init, loop and final sections with one context of
// its own ("color_index" Real and declared; "z", "c" and "z_old" Complex, each
// the colouring's own variable once the colouring assigns it).
// `formula_name` (the colouring's entry) is named in refusals; its text is
// charged to `budget`.
TranslatedColoring translate_coloring(const ColoringFormula& coloring, const std::string& formula_name,
                                      const std::shared_ptr<TranslationBudget>& budget =
                                          std::make_shared<TranslationBudget>());
