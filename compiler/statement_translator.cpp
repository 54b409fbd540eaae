#include "compiler/statement_translator.h"

#include <initializer_list>
#include <stdexcept>

#include "compiler/expression_translator.h"
#include "compiler/param_substitution.h"
#include "compiler/tokenizer.h"
#include "scene/string_utils.h"

namespace {

const char* const indent = "    ";

// Names the generated layer function declares itself (context.fixed_names):
// an assignment to one of them, typed or not, never declares it again.
bool is_fixed_variable(const TranslationContext& context, const std::string& name) {
    return context.fixed_names.count(name) != 0;
}

bool is_plain_identifier(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char ch = name[i];
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
        const bool digit = ch >= '0' && ch <= '9';
        if (!letter && !(digit && i > 0)) return false;
    }
    return true;
}

// The name of a formula-defined function or of one of its parameters goes
// into the program's text as written (after a prefix): only a plain name may.
void check_declared_name(const TranslationContext& context, const std::string& name) {
    if (!is_plain_identifier(name) || starts_with(name, "__")) {
        context.refuse("\"" + name + "\" is not a name the formula language knows");
    }
}

const char* cl_type_of(ExprType type) { return type == ExprType::Complex ? "real2_t" : "real_t"; }

// Complex when either is: a variable once assigned a complex value is complex.
ExprType joined(ExprType a, ExprType b) {
    return a == ExprType::Complex || b == ExprType::Complex ? ExprType::Complex : ExprType::Real;
}

// The type passes of decide_variable_types stop after this many rounds; each
// round can only turn another variable complex, and real formulas settle in two.
const int max_type_rounds = 8;

// The type of a declared function or parameter type text ("complex", "float", "int").
ExprType type_of_declared(const std::string& type_text) {
    return type_text == "complex" ? ExprType::Complex : ExprType::Real;
}

void hoist(TranslationContext& context, const std::string& name, const std::string& cl_type) {
    context.declared.insert(name);
    context.hoisted.push_back(HoistedDeclaration{name, cl_type});
}

// Adds `amount` to one count of the composition's budget, refusing the
// formula when the count passes `limit` (shown as `shown_limit` + `unit`).
void charge(const TranslationContext& context, size_t& count, size_t amount, size_t limit, size_t shown_limit,
            const char* unit) {
    count += amount;
    if (count > limit) {
        context.refuse("the scene's formulas come to more than " + std::to_string(shown_limit) + unit);
    }
}

void refuse_long_section(const TranslationContext& context) {
    context.refuse("section of more than " + std::to_string(max_section_statements) + " statements");
}

// Adds `times` copies of `size` to the scene's statements and loops and to the
// `section` count of statements.
void charge_size(const TranslationContext& context, size_t& section, const InlinedSize& size, size_t times) {
    section += times * size.statements;
    if (section > max_section_statements) refuse_long_section(context);
    charge(context, context.budget->statements, times * size.statements, max_scene_statements,
           max_scene_statements, " statements");
    charge(context, context.budget->loops, times * size.loops, max_scene_loops, max_scene_loops, " loops");
}

void charge_statement(TranslationContext& context) {
    charge_size(context, context.section_statements, InlinedSize{1, 0}, 1);
}

// Joins to `line` (lines[i], trimmed) the lines that a trailing "\" continues,
// each trimmed and after a blank; i ends at the last line joined. The text
// grows in place, so the work grows with the statement's length, and a
// statement that passes max_statement_text is refused as soon as it does.
void join_continued_lines(const TranslationContext& context, std::string& line, const std::vector<std::string>& lines,
                          size_t& i) {
    while (!line.empty() && line.back() == '\\') {
        line.pop_back();
        trim_end(line);
        if (i + 1 >= lines.size()) break;
        line += ' ';
        line += trim(lines[++i]);
        if (line.size() > max_statement_text) {
            context.refuse("statement of more than " + std::to_string(max_statement_text >> 20) +
                           " MiB, continuation lines joined");
        }
    }
}

// The lines of a section as statements: trimmed, comments and blank lines
// dropped, "\" continuations joined, and several statements on one line split
// at commas outside parentheses.
std::vector<std::string> cut_statements(const TranslationContext& context, const std::string& section_text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= section_text.size()) {
        const size_t end = section_text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(section_text.substr(start));
            break;
        }
        lines.push_back(section_text.substr(start, end - start));
        start = end + 1;
    }

    std::vector<std::string> statements;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = trim(lines[i]);
        if (line.empty() || line[0] == ';') continue;
        join_continued_lines(context, line, lines, i);
        const size_t comment = line.find(';');
        if (comment != std::string::npos) line = trim(line.substr(0, comment));

        int depth = 0;
        size_t piece_start = 0;
        for (size_t k = 0; k <= line.size(); ++k) {
            if (k < line.size() && line[k] == '(') ++depth;
            if (k < line.size() && line[k] == ')') --depth;
            if (k == line.size() || (line[k] == ',' && depth == 0)) {
                const std::string piece = trim(line.substr(piece_start, k - piece_start));
                if (!piece.empty() && statements.size() >= max_section_statements) refuse_long_section(context);
                if (!piece.empty()) statements.push_back(piece);
                piece_start = k + 1;
            }
        }
    }
    return statements;
}

// The text after a control keyword that opens `statement` (`lower` is its
// lower-case copy), or false: the keyword in any letter case, followed by a
// blank, a tab or directly by "(" as in if(x > 1).
bool keyword_rest(const std::string& lower, const std::string& statement, const std::string& keyword,
                  std::string& rest) {
    if (lower.size() <= keyword.size() || !starts_with(lower, keyword)) return false;
    const char next = lower[keyword.size()];
    if (next != ' ' && next != '\t' && next != '(') return false;
    rest = statement.substr(keyword.size());
    return true;
}

std::string next_guard(TranslationContext& context) {
    charge(context, context.budget->loops, 1, max_scene_loops, max_scene_loops, " loops");
    return "_wg" + std::to_string(context.loop_guard_count++);
}

// The blocks of a section that are open at a statement, innermost last. Every
// closing keyword must close the innermost one, and of its own kind: an
// "until" that closed an "if" would leave a loop without its guard.
enum class Block { If, Else, While, Repeat };

struct BlockName {
    Block block;
    const char* opened_by;
    const char* closed_by;
};

const BlockName block_names[] = {
    {Block::If, "if", "endif"},
    {Block::Else, "else", "endif"},
    {Block::While, "while", "endwhile"},
    {Block::Repeat, "repeat", "until"},
};

const BlockName& name_of(Block block) {
    for (const BlockName& name : block_names) {
        if (name.block == block) return name;
    }
    return block_names[0];
}

void open_block(const TranslationContext& context, std::vector<Block>& blocks, Block block) {
    if (blocks.size() >= max_block_depth) {
        context.refuse("blocks nested deeper than " + std::to_string(max_block_depth) + " levels");
    }
    blocks.push_back(block);
}

// Refuses `keyword` unless the innermost open block is one of `allowed`; the
// block stays open.
void expect_block(const TranslationContext& context, const std::vector<Block>& blocks, const char* keyword,
                  std::initializer_list<Block> allowed, const char* opener) {
    if (blocks.empty()) {
        context.refuse(std::string("\"") + keyword + "\" without an open \"" + opener + "\"");
    }
    for (Block block : allowed) {
        if (blocks.back() == block) return;
    }
    context.refuse(std::string("\"") + keyword + "\" inside an open \"" + name_of(blocks.back()).opened_by +
                   "\", which it cannot close");
}

// Typed declarations: the keyword with its blank, the OpenCL type and the
// variable's type.
struct DeclarationKeyword {
    const char* prefix;
    const char* cl_type;
    ExprType type;
};

const DeclarationKeyword declaration_keywords[] = {
    {"float ", "real_t", ExprType::Real},
    {"double ", "real_t", ExprType::Real},
    {"int ", "int", ExprType::Real},
    {"complex ", "real2_t", ExprType::Complex},
    {"bool ", "int", ExprType::Real},
};

// "float x = 1": the variable is declared at the top of the scope and the
// statement assigns it; a name declared before is only assigned.
std::string translate_declaration(TranslationContext& context, const DeclarationKeyword& keyword,
                                  const std::string& text) {
    const size_t equals = text.find('=');
    const std::string name = trim(text.substr(0, equals));
    if (!is_plain_identifier(name)) {
        // Not a declaration the translator understands: left in place, typed,
        // for the OpenCL build to judge.
        return indent + std::string(keyword.cl_type) + " " + translate_assignment(context, text).code + ";\n";
    }
    if (context.declared.count(name) == 0 && !is_fixed_variable(context, name)) {
        hoist(context, context.spelling(name), keyword.cl_type);
        context.var_types[name] = keyword.type;
        if (std::string(keyword.cl_type) == "int") context.int_variables.insert(name);
    }
    if (equals == std::string::npos) return "";
    return indent + translate_assignment(context, text).code + ";\n";
}

// The plain name that a statement "name = value" assigns, or "".
std::string assigned_name(const TranslationContext& context, const std::string& text) {
    const std::vector<Token> tokens = tokenize_for(context, text);
    const bool assigns_name = tokens.size() > 2 && tokens[0].kind == TokenKind::Identifier &&
                              tokens[1].kind == TokenKind::Operator && tokens[1].text == "=";
    return assigns_name && is_plain_identifier(tokens[0].text) ? tokens[0].text : "";
}

// A statement that may assign: the first assignment of a new plain name
// declares it, with the type that all assignments to it in the group give
// (context.implicit_types), or else the type of this value.
std::string translate_expression_statement(TranslationContext& context, const std::string& text) {
    const std::string name = context.spelling(assigned_name(context, text));
    const bool declares = !name.empty() && context.declared.count(name) == 0 && !is_fixed_variable(context, name);

    // The name counts as declared before the parse: a target that is also the
    // name of a parameter is the formula's own variable, not the parameter's
    // value.
    if (declares) context.declared.insert(name);
    const TranslatedExpr expr = translate_assignment(context, text);
    const auto decided = context.implicit_types.find(name);
    if (declares) {
        const ExprType type =
            joined(decided != context.implicit_types.end() ? decided->second : ExprType::Real, expr.type);
        context.hoisted.push_back(HoistedDeclaration{name, cl_type_of(type)});
        context.var_types[name] = type;
        context.implicit_types[name] = type;
    } else if (decided != context.implicit_types.end()) {
        decided->second = joined(decided->second, expr.type);
    }
    return indent + expr.code + ";\n";
}

// "return a", "return(a)" or "return<TAB>a" (`text` is what follows the
// keyword); a bare "return" has an empty text.
std::string translate_return(TranslationContext& context, const std::string& text) {
    // Outside a user function the statement would end the generated layer
    // function early, in the middle of its iteration.
    if (context.return_type == ExprType::Unknown) context.refuse("\"return\" outside a user function");
    if (trim(text).empty()) context.refuse("\"return\" without a value");
    const TranslatedExpr value = translate_assignment(context, text);
    if (context.return_type == ExprType::Complex && value.type != ExprType::Complex) {
        return indent + std::string("return (real2_t)(") + value.code + ", 0.0);\n";
    }
    return indent + std::string("return ") + value.code + ";\n";
}

// True for a lower-cased statement that opens a function, after a type or
// not ("func f(a)", "float func g(x)"). Function blocks are cut out of a
// fractal formula's init before it is translated: one that is still in the
// text stands where no function may be defined.
bool is_function_header(const std::string& lower) {
    std::string header = lower;
    for (const DeclarationKeyword& keyword : declaration_keywords) {
        if (starts_with(lower, keyword.prefix)) header = trim(lower.substr(std::string(keyword.prefix).size()));
    }
    std::string rest;
    return keyword_rest(header, header, "func", rest);
}

std::string translate_statement(TranslationContext& context, const std::string& statement,
                                std::vector<Block>& blocks) {
    const std::string lower = to_lower(statement);
    std::string rest;
    if (keyword_rest(lower, statement, "if", rest)) {
        open_block(context, blocks, Block::If);
        return indent + std::string("if (") + translate_condition(context, rest).code + ") {\n";
    }
    if (keyword_rest(lower, statement, "elseif", rest)) {
        expect_block(context, blocks, "elseif", {Block::If}, "if");
        return indent + std::string("} else if (") + translate_condition(context, rest).code + ") {\n";
    }
    if (lower == "else") {
        expect_block(context, blocks, "else", {Block::If}, "if");
        blocks.back() = Block::Else;
        return indent + std::string("} else {\n");
    }
    if (lower == "endif") {
        expect_block(context, blocks, "endif", {Block::If, Block::Else}, "if");
        blocks.pop_back();
        return indent + std::string("}\n");
    }
    if (keyword_rest(lower, statement, "while", rest)) {
        open_block(context, blocks, Block::While);
        const std::string condition = translate_condition(context, rest).code;
        const std::string guard = next_guard(context);
        return indent + std::string("{ int ") + guard + " = 0;\n" + indent + "while ((" + condition + ") && " +
               guard + "++ < MAX_FORMULA_LOOP_ITERS) {\n";
    }
    if (lower == "endwhile") {
        expect_block(context, blocks, "endwhile", {Block::While}, "while");
        blocks.pop_back();
        return indent + std::string("}}\n");
    }
    if (lower == "repeat") {
        open_block(context, blocks, Block::Repeat);
        const std::string guard = next_guard(context);
        return indent + std::string("{ int ") + guard + " = 0;\n" + indent + "do {\n" + indent + "if (" + guard +
               "++ >= MAX_FORMULA_LOOP_ITERS) break;\n";
    }
    if (keyword_rest(lower, statement, "until", rest)) {
        expect_block(context, blocks, "until", {Block::Repeat}, "repeat");
        blocks.pop_back();
        return indent + std::string("} while (!(") + translate_condition(context, rest).code + "));\n" + indent +
               "}\n";
    }
    // Function blocks are cut out of the text before it is translated.
    if (lower == "endfunc") context.refuse("\"endfunc\" without an open \"func\"");
    if (is_function_header(lower)) {
        context.refuse("\"func\" that is no function header of a fractal formula's init");
    }
    if (keyword_rest(lower, statement, "return", rest)) return translate_return(context, rest);
    if (lower == "return") return translate_return(context, "");
    for (const DeclarationKeyword& keyword : declaration_keywords) {
        if (starts_with(lower, keyword.prefix)) {
            const size_t skip = std::string(keyword.prefix).size();
            return translate_declaration(context, keyword, trim(statement.substr(skip)));
        }
    }
    return translate_expression_statement(context, statement);
}

// Adds to context.entry_names every plain name that a statement of the
// section declares (float x, complex w = ...) or assigns (x = ...); of the
// spellings of one name, the set keeps the first.
void collect_assigned_names(TranslationContext& context, const std::string& section_text) {
    for (const std::string& statement : cut_statements(context, section_text)) {
        const std::string lower = to_lower(statement);
        std::string name = assigned_name(context, statement);
        for (const DeclarationKeyword& keyword : declaration_keywords) {
            if (starts_with(lower, keyword.prefix)) {
                const std::string text = trim(statement.substr(std::string(keyword.prefix).size()));
                name = trim(text.substr(0, text.find('=')));
            }
        }
        if (is_plain_identifier(name)) context.entry_names.insert(name);
    }
}

}  // namespace

std::string translate_statements(TranslationContext& context, const std::string& section_text) {
    collect_assigned_names(context, section_text);
    context.section_statements = 0;
    std::vector<Block> blocks;
    std::string out;
    for (const std::string& statement : cut_statements(context, section_text)) {
        charge_statement(context);
        const std::string lines = translate_statement(context, statement, blocks);
        charge(context, context.budget->text, lines.size(), max_scene_text, max_scene_text >> 10,
               " KiB of program text");
        out += lines;
    }
    if (!blocks.empty()) {
        const BlockName& open = name_of(blocks.back());
        context.refuse(std::string("\"") + open.opened_by + "\" without its \"" + open.closed_by + "\"");
    }
    return out;
}

void TranslationContext::charge_call(const std::string& name, const UserFunctionInfo& function) {
    ++calls[name];
    charge_size(*this, section_statements, function.size, 1);
}

FunctionBodySize body_size(const TranslationContext& body_context) {
    const InlinedSize own{body_context.section_statements + 1, static_cast<size_t>(body_context.loop_guard_count)};
    return FunctionBodySize{own, body_context.section_statements, body_context.calls};
}

namespace {

// Sizes the functions one by one, each after the functions that it calls.
class FunctionInliner {
public:
    FunctionInliner(const TranslationContext& context, const NameMap<FunctionBodySize>& bodies)
        : context_(context), bodies_(bodies) {}

    InlinedSize size_of(const std::string& name) {
        const auto known = sizes_.find(name);
        if (known != sizes_.end()) return known->second;
        // The scene reader refuses user functions that call each other in a
        // cycle; a call back into one being sized adds nothing.
        if (!started_.insert(name).second) return InlinedSize{};
        const FunctionBodySize& body = bodies_.at(name);
        InlinedSize size = body.own;
        size_t section = body.body_statements;
        for (const auto& call : body.calls) {
            const InlinedSize callee = size_of(call.first);
            charge_size(context_, section, callee, call.second);
            size.statements += call.second * callee.statements;
            size.loops += call.second * callee.loops;
        }
        sizes_[name] = size;
        return size;
    }

    const NameMap<InlinedSize>& sizes() const { return sizes_; }

private:
    const TranslationContext& context_;
    const NameMap<FunctionBodySize>& bodies_;
    NameMap<InlinedSize> sizes_;
    NameSet started_;
};

}  // namespace

NameMap<InlinedSize> inline_user_functions(const TranslationContext& context,
                                           const NameMap<FunctionBodySize>& bodies) {
    FunctionInliner inliner(context, bodies);
    for (const auto& body : bodies) inliner.size_of(body.first);
    return inliner.sizes();
}

void decide_variable_types(TranslationContext& context, const std::vector<std::string>& sections) {
    for (const std::string& section : sections) collect_assigned_names(context, section);
    for (int round = 0; round < max_type_rounds; ++round) {
        // A trial's text is not the program's: what it took is given back.
        const TranslationBudget before = *context.budget;
        TranslationContext trial = context;
        for (const std::string& section : sections) translate_statements(trial, section);
        *context.budget = before;
        if (trial.implicit_types == context.implicit_types) return;
        context.implicit_types = trial.implicit_types;
    }
}

std::string hoisted_declarations(const TranslationContext& context) {
    std::string out;
    for (const HoistedDeclaration& declaration : context.hoisted) {
        const std::string zero = declaration.cl_type == "real2_t" ? "(real2_t)(0.0, 0.0)" : "0";
        out += indent + declaration.cl_type + " " + declaration.name + " = " + zero + ";\n";
    }
    return out;
}

void register_user_function(TranslationContext& context, const std::string& name, ExprType return_type,
                            const std::vector<ExprType>& argument_types, const std::string& emitted_name) {
    context.user_functions[name] =
        UserFunctionInfo{return_type, argument_types, emitted_name.empty() ? name : emitted_name, InlinedSize{}};
}

void register_user_functions(TranslationContext& context, const std::vector<UserFunction>& functions,
                             const std::string& prefix) {
    if (functions.size() > max_user_functions) {
        context.refuse("more than " + std::to_string(max_user_functions) + " user functions");
    }
    for (const UserFunction& function : functions) {
        check_declared_name(context, function.name);
        std::vector<ExprType> argument_types;
        for (const auto& param : function.params) argument_types.push_back(type_of_declared(param.first));
        register_user_function(context, function.name, type_of_declared(function.return_type), argument_types,
                               prefix + function.name);
    }
}

void declare_function_parameters(TranslationContext& context, const UserFunction& function) {
    // A function counts as a statement of the scene, also one with an empty body.
    charge_statement(context);
    for (const auto& param : function.params) {
        check_declared_name(context, param.second);
        context.declared.insert(param.second);
        context.var_types[param.second] = type_of_declared(param.first);
        if (param.first == "int") context.int_variables.insert(param.second);
    }
    context.return_type = type_of_declared(function.return_type);
}

TranslatedColoring translate_coloring(const ColoringFormula& coloring, const std::string& formula_name,
                                      const std::shared_ptr<TranslationBudget>& budget) {
    TranslationContext context =
        init_translation_context(build_param_substitutions(coloring.params, coloring.enums), coloring.funcs);
    context.formula_name = formula_name;
    context.budget = budget;
    // Read only, z, c and z_old are the formula's values; assigned, each is the
    // colouring's own variable (the formula language has no plain z or c in a
    // colouring), which must not disturb the formula's iteration.
    for (const char* name : {"z", "c", "z_old"}) {
        context.var_types[name] = ExprType::Complex;
        context.fixed_names.erase(name);
    }
    context.var_types["color_index"] = ExprType::Real;
    context.declared.insert("color_index");

    decide_variable_types(context, {coloring.init, coloring.loop, coloring.final});
    TranslatedColoring out;
    const std::string init = translate_statements(context, coloring.init);
    out.loop = translate_statements(context, coloring.loop);
    out.final = translate_statements(context, coloring.final);
    out.init = hoisted_declarations(context) + init;
    for (const HoistedDeclaration& declaration : context.hoisted) out.variables.push_back(declaration.name);
    return out;
}
