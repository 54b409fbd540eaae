#pragma once
// State shared by the expression translator and the statement translator while
// one group of formula sections (the sections that end up in one scope of a
// generated function) is translated into OpenCL C.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/translation_types.h"
#include "scene/formula_names.h"

// Kinds of lexical tokens of a formula expression.
enum class TokenKind : int32_t {
    Number = 0,
    Identifier = 1,
    Operator = 2,
    LParen = 3,
    RParen = 4,
    Bar = 5,
    Comma = 6,
    Caret = 7,
    End = 8,
    Text = 9  // a quoted text, quotes included: no name and no value
};

// One token: its kind and its characters as written. An imaginary literal such
// as 3i is a Number whose text is imaginary_marker followed by "3".
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
};

// Prefix of the text of an imaginary literal token: the byte 0x01, 'i', ':'.
extern const char* const imaginary_marker;

// What formula text comes to once the OpenCL compiler has replaced every call
// of a user function in it by that function's body, as it does with each call.
struct InlinedSize {
    size_t statements = 0;
    size_t loops = 0;
};

// A function that the formula defines itself (func ... endfunc).
struct UserFunctionInfo {
    ExprType return_type = ExprType::Real;  // Real or Complex
    std::vector<ExprType> arg_types;        // one per declared parameter, in order
    std::string emitted_name;               // the name it is emitted and called under
    // What each call of it adds to its caller: the function with its body,
    // and with the bodies of the functions it calls. Zero while the bodies of
    // the user functions themselves are translated; they are sized afterwards
    // (inline_user_functions, statement translator).
    InlinedSize size;
};

// A variable that the statement translator declares at the top of the scope
// that holds all sections of its context, initialised to zero. Declaring it
// there rather than where it is first assigned keeps it visible in every later
// statement of the group: after the if branch or loop that assigns it, in the
// bailout condition, in a colouring's final section.
struct HoistedDeclaration {
    std::string name;
    std::string cl_type;  // "real_t", "real2_t" or "int"
};

// What the translations of one composition have produced so far, held against
// the limits of a scene (statement_translator.h). A translation whose output
// is thrown away (a trial round of the variable types, the pass that learns a
// group's variable names) gives back what it took, so that only the program's
// own text counts; every translation still stops as soon as it would pass a
// limit. A call of a user function counts its size (UserFunctionInfo::size):
// what the OpenCL compiler works through is the program after inlining.
struct TranslationBudget {
    size_t statements = 0;  // statements and user functions
    size_t loops = 0;       // while and repeat loops
    size_t text = 0;        // bytes of translated statement lines
};

struct TranslationContext {
    // Tokens of the expression being translated, ending with one End token,
    // and the index of the current token. Replaced by the caller per expression.
    std::vector<Token> tokens;
    size_t cursor = 0;

    // The entry whose text this context translates, named in refusals.
    std::string formula_name;

    // Every table of names finds a name in any letter case, as the formula
    // language means its names. A variable is written into the program as it
    // is spelt where it is declared.
    NameMap<ParamSubstitution> param_subs;  // "@name" -> replacement
    NameMap<std::string> func_choices;      // "fn1" -> "sin"
    NameMap<ExprType> var_types;            // variable -> type
    NameSet declared;                       // names declared in generated code

    // Every name that the entry declares or assigns in any of its sections,
    // user functions included. A plain name read that is none of these, nor a
    // built-in, parameter or function, is an implicitly declared complex
    // variable with the value zero; and a bare "pi" means #pi unless it is one.
    NameSet entry_names;

    // The type with which each implicitly declared variable (first assigned
    // without a type) is declared: Complex when any assignment to it in the
    // group gives a complex value, else Real. decide_variable_types (statement
    // translator) fills it before the group is translated; the statement
    // translator joins every assignment's type into it.
    NameMap<ExprType> implicit_types;

    NameSet int_variables;  // variables declared int (or bool): their values are integers

    // Variables that the generated layer function declares itself: an
    // assignment to one of them, typed or not, never declares it again. A
    // colouring drops "z", "c" and "z_old", so that one that assigns them gets
    // its own.
    NameSet fixed_names{"z", "c", "color_index", "z_old"};

    // The budget of the composition that this context belongs to, shared with
    // every other context of it (and with copies of this one).
    std::shared_ptr<TranslationBudget> budget = std::make_shared<TranslationBudget>();

    // A transform moves the sample's point: only there may "#pixel" be assigned.
    bool pixel_writable = false;

    bool is_assignment = false;  // the last parse_assignment consumed a top-level "="
    int32_t loop_guard_count = 0;   // loops emitted with this context; names their guards
    bool loop_guard_enabled = true;  // every while and repeat loop is guarded

    NameMap<UserFunctionInfo> user_functions;  // keyed by the name as declared

    // Statements of the section being translated, each call of a user
    // function counted with the statements of that function (its size).
    size_t section_statements = 0;

    // The user functions called by the text translated with this context, with
    // the number of calls of each.
    NameMap<size_t> calls;

    // Declarations the statement translator moved to the top of the scope, in
    // the order of first declaration; hoisted_declarations() (statement
    // translator) writes them out.
    std::vector<HoistedDeclaration> hoisted;

    // Return type of the formula-defined function whose body this context
    // translates (Unknown outside a function): a real value returned from a
    // complex function is widened to (value, 0).
    ExprType return_type = ExprType::Unknown;

    // Nesting depth of the parse in progress; bounded so that hostile text ends
    // in a build error instead of a stack overflow.
    int32_t depth = 0;

    // Copy of the token at the cursor; advances unless that token is End.
    Token take_token();

    // The one spelling under which the program holds the variable `name`,
    // written in any letter case: as declared, else as the entry first
    // assigns it, else as written.
    std::string spelling(const std::string& name) const;

    // Type of a bare name: variable type, decided type of an implicitly
    // declared variable, built-in variable, parameter, else Unknown.
    ExprType identifier_type(const std::string& name) const;

    // Throws std::runtime_error: formula "<formula_name>": <what> (or <what>
    // alone when the context has no formula name). Formula text that would
    // otherwise put into the program something the formula language does not
    // mean (a value that is no number, an unknown function, a name OpenCL
    // reserves) is refused this way, never passed through.
    [[noreturn]] void refuse(const std::string& what) const;

    // Refuses a name that must not reach the program: one that begins with
    // "__" (OpenCL's reserved words), that holds "#" or "@" after its start, or
    // a character that no name of the formula language holds.
    void check_name(const std::string& name) const;

    // Records a call of the user function `name` and charges its size to the
    // section and to the budget, refusing the formula when either passes its
    // limit (defined in statement_translator.cpp, with the other charges).
    void charge_call(const std::string& name, const UserFunctionInfo& function);

    // Refuse an expression text (or the arguments of a call, together) that
    // has grown beyond the size one expression may take; bounded returns the
    // expression otherwise.
    void check_code_size(size_t size) const;
    TranslatedExpr bounded(TranslatedExpr expr) const;

    // The grammar levels, lowest precedence first (defined in expression_translator.cpp).
    TranslatedExpr parse_assignment();
    TranslatedExpr parse_or();
    TranslatedExpr parse_and();
    TranslatedExpr parse_comparison();
    TranslatedExpr parse_additive();
    TranslatedExpr parse_multiplicative();
    TranslatedExpr parse_unary();
    TranslatedExpr parse_power();
    TranslatedExpr parse_primary();

private:
    const Token& current() const { return tokens[cursor]; }
    void check_assignable(size_t target) const;
    bool at_operator(const char* op) const;
    TranslatedExpr parse_call(const std::string& name);
    TranslatedExpr parse_name(const std::string& name);
    TranslatedExpr parse_variable(const std::string& name);
    // Refuses a function's name read as a value; `kind` is "parameter" or "of
    // the formula".
    [[noreturn]] void refuse_uncalled(const std::string& name, const char* kind) const;
};

// A fresh context: copies of both maps (found in any letter case), "z" and "c"
// typed Complex, nothing declared, loop guard on.
TranslationContext init_translation_context(const std::map<std::string, ParamSubstitution>& param_subs,
                                            const std::map<std::string, std::string>& func_choices);
