#include "scene/formula_parser.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "scene/enum_index.h"
#include "scene/string_utils.h"
#include "scene/text_lines.h"

namespace {

const std::string& section_text(const SectionMap& sections, const std::string& name) {
    static const std::string none;
    const auto it = sections.find(name);
    return it == sections.end() ? none : it->second;
}

// Trims a line where it is: a line may be hundreds of megabytes, and each
// copy of it would count in the memory a load takes.
void trim_in_place(std::string& line) {
    trim_end(line);
    line.erase(0, line.find_first_not_of(" \t\r\n"));
}

// Where a trailing ';' comment of a trimmed line begins (outside double
// quotes), or its length.
size_t comment_start(const std::string& trimmed_line) {
    bool quoted = false;
    for (size_t i = 0; i < trimmed_line.size(); ++i) {
        if (trimmed_line[i] == '"') quoted = !quoted;
        if (trimmed_line[i] == ';' && !quoted) return i;
    }
    return trimmed_line.size();
}

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// A section header is a name and a colon alone on the line ("init:", "final:",
// "perturbinit:"). Only a plain name counts, so statements never look like one.
bool is_section_header(const std::string& line) {
    if (line.size() < 2 || line.back() != ':' || !is_name_start(line[0])) return false;
    for (size_t i = 1; i + 1 < line.size(); ++i) {
        if (!is_name_char(line[i])) return false;
    }
    return true;
}

// A line joined from continued lines that no layer could carry is refused
// as soon as it grows past the limit, before the rest of a hostile run of
// continuations is read.
void check_joined_size(const std::string& joined) {
    if (joined.size() > max_layer_text_size) {
        throw std::runtime_error("lines continued with '\\' join to more than " +
                                 std::to_string(max_layer_text_size >> 20) + " MiB");
    }
}

// Joins lines ending with a backslash to the next one, with one blank between.
std::string join_continued(LineReader& lines, const std::string& first) {
    std::string line = trim(first);
    std::string further;
    while (ends_with_char(line, '\\')) {
        line.pop_back();
        trim_end(line);
        if (lines.next(further)) {
            line += ' ';
            line += trim(further);
            check_joined_size(line);
        }
    }
    return line;
}

// Recognises an "if" or "elseif" line (`keyword` in lower case, the line's in
// any letter case): the keyword and a blank, or the keyword and '(' as real
// formulas write it. `condition` gets the text after the keyword.
bool is_keyword_line(const std::string& line, const std::string& keyword, std::string& condition) {
    if (line.size() <= keyword.size() || to_lower(line.substr(0, keyword.size())) != keyword) return false;
    const char next = line[keyword.size()];
    if (next != ' ' && next != '(') return false;
    condition = line.substr(next == ' ' ? keyword.size() + 1 : keyword.size());
    return true;
}

// ----- static conditions -----

// Nesting beyond this depth of '(' and '!' is hostile text: the whole
// condition is false.
constexpr int max_condition_depth = 64;

// The scene's values and the formula's enumeration lists by name, letter case
// ignored (the first name in map order wins), and for each name the item that
// its value chooses. One serves every section of a reading of an entry and is
// filled only as static conditions ask: most formulas have none, and a list of
// millions of items is scanned once, not once per section or per condition.
struct ConditionNames {
    ConditionNames(const ParamValues& params, const EnumLists& enums) : params(params), enums(enums) {}

    const ParamValues& params;
    const EnumLists& enums;
    bool indexed = false;
    std::map<std::string, const std::string*> values;
    EnumListsByName lists;
    std::map<std::string, std::optional<std::string_view>> chosen;
};

// The item that the scene's value of the enumerated parameter `key` (lower
// case) chooses; nothing when the scene sets no value or the formula has no
// list for it.
const std::optional<std::string_view>& value_choice(ConditionNames& names, const std::string& key) {
    if (!names.indexed) {
        for (const auto& entry : names.params) names.values.emplace(to_lower(entry.first), &entry.second);
        names.lists = index_enum_names(names.enums);
        names.indexed = true;
    }
    auto chosen = names.chosen.find(key);
    if (chosen == names.chosen.end()) {
        const auto list = names.lists.find(key);
        const auto value = names.values.find(key);
        const bool known = list != names.lists.end() && value != names.values.end();
        chosen = names.chosen.emplace(key, known ? chosen_item(*list->second, *value->second) : std::nullopt).first;
    }
    return chosen->second;
}

// True when the scene's value of the enumerated parameter `name` (letter case
// ignored) is at the position of `item` in its list.
bool enum_param_equals(ConditionNames& names, const std::string& name, const std::string& item) {
    const std::optional<std::string_view>& chosen = value_choice(names, to_lower(name));
    return chosen && *chosen == item;
}

struct ConditionReader {
    const std::string& text;
    ConditionNames& names;
    size_t pos = 0;
    int depth = 0;
    bool too_deep = false;
};

// Enters one level of nesting; false (and the reader stopped) beyond the limit.
bool enter_level(ConditionReader& r) {
    if (r.depth >= max_condition_depth) {
        r.too_deep = true;
        r.pos = r.text.size();
        return false;
    }
    ++r.depth;
    return true;
}

bool read_or(ConditionReader& r);

void skip_blanks(ConditionReader& r) {
    while (r.pos < r.text.size() && (r.text[r.pos] == ' ' || r.text[r.pos] == '\t')) ++r.pos;
}

bool accept(ConditionReader& r, const char* op) {
    skip_blanks(r);
    if (r.text.compare(r.pos, 2, op) != 0) return false;
    r.pos += 2;
    return true;
}

// One comparison: '@' name, "==" or "!=", then an item between double quotes.
// Anything else is false.
bool eval_comparison(const ConditionReader& r, const std::string& text) {
    const size_t at = text.find('@');
    if (at == std::string::npos) return false;
    const size_t eq = text.find("==", at);
    const size_t ne = text.find("!=", at);
    const size_t op = std::min(eq, ne);
    if (op == std::string::npos) return false;
    const size_t open = text.find('"', op + 2);
    if (open == std::string::npos) return false;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return false;
    const std::string name = trim(text.substr(at + 1, op - at - 1));
    const std::string item = text.substr(open + 1, close - open - 1);
    const bool equal = enum_param_equals(r.names, name, item);
    return op == ne ? !equal : equal;
}

// primary := '(' or ')' | comparison
bool read_primary(ConditionReader& r) {
    skip_blanks(r);
    if (r.pos < r.text.size() && r.text[r.pos] == '(') {
        ++r.pos;
        if (!enter_level(r)) return false;
        const bool value = read_or(r);
        --r.depth;
        skip_blanks(r);
        if (r.pos < r.text.size() && r.text[r.pos] == ')') ++r.pos;
        return value;
    }
    // The comparison runs to the next "&&" or "||" or unmatched ')' outside quotes.
    const size_t start = r.pos;
    int parens = 0;
    bool quoted = false;
    for (; r.pos < r.text.size(); ++r.pos) {
        const char c = r.text[r.pos];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++parens;
        } else if (c == ')') {
            if (parens == 0) break;
            --parens;
        } else if (parens == 0 && (r.text.compare(r.pos, 2, "&&") == 0 || r.text.compare(r.pos, 2, "||") == 0)) {
            break;
        }
    }
    return eval_comparison(r, r.text.substr(start, r.pos - start));
}

// unary := '!' unary | primary
bool read_unary(ConditionReader& r) {
    skip_blanks(r);
    if (r.pos < r.text.size() && r.text[r.pos] == '!' && r.text.compare(r.pos, 2, "!=") != 0) {
        ++r.pos;
        if (!enter_level(r)) return false;
        const bool value = !read_unary(r);
        --r.depth;
        return value;
    }
    return read_primary(r);
}

// and := unary { "&&" unary }
bool read_and(ConditionReader& r) {
    bool value = read_unary(r);
    while (accept(r, "&&")) value = read_unary(r) && value;
    return value;
}

// or := and { "||" and }
bool read_or(ConditionReader& r) {
    bool value = read_and(r);
    while (accept(r, "||")) value = read_and(r) || value;
    return value;
}

// Decides one condition with the values and lists of `names`.
bool eval_condition(ConditionNames& names, const std::string& condition) {
    ConditionReader reader{condition, names};
    const bool value = read_or(reader);
    return value && !reader.too_deep;
}

struct ConditionFrame {
    bool is_static = false;
    bool active = true;
    bool taken = false;
    bool after_else = false;  // the chain's "else" has come: no branch may follow
    std::string opened_by;    // the "if" line, as refusals quote it
};

// The open if-chains of one section. A line is live when no static frame is
// inactive; counting such frames keeps that test cheap at any depth.
struct ConditionStack {
    std::vector<ConditionFrame> frames;
    size_t inactive_static = 0;
};

bool blocks(const ConditionFrame& f) { return f.is_static && !f.active; }

bool is_live(const ConditionStack& stack) { return stack.inactive_static == 0; }

bool top_is_static(const ConditionStack& stack) { return !stack.frames.empty() && stack.frames.back().is_static; }

bool inactive_static_below_top(const ConditionStack& stack) {
    return stack.inactive_static - (blocks(stack.frames.back()) ? 1 : 0) > 0;
}

void push_frame(ConditionStack& stack, const ConditionFrame& frame) {
    stack.frames.push_back(frame);
    if (blocks(frame)) ++stack.inactive_static;
}

void pop_frame(ConditionStack& stack) {
    if (blocks(stack.frames.back())) --stack.inactive_static;
    stack.frames.pop_back();
}

// Sets the top frame's active flag; a chosen branch also marks the chain taken.
void set_top_active(ConditionStack& stack, bool active) {
    ConditionFrame& top = stack.frames.back();
    if (blocks(top)) --stack.inactive_static;
    top.active = active;
    if (active) top.taken = true;
    if (blocks(top)) ++stack.inactive_static;
}

// Words that begin or end a statement, never part of an expression.
const char* const statement_keywords[] = {"if",     "elseif", "else",   "endif", "while", "endwhile",
                                          "repeat", "until",  "return", "func",  "endfunc"};

// Refuses a statement keyword standing as a word of the bailout condition
// (a name of its own, not part of a longer one nor after '@' or '#'): a
// stray "endif" would otherwise be read as a variable worth 0.
void check_bailout_words(const std::string& bailout) {
    bool quoted = false;
    for (size_t i = 0; i < bailout.size();) {
        const char c = bailout[i];
        if (c == '"') quoted = !quoted;
        if (quoted || !is_name_start(c)) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < bailout.size() && is_name_char(bailout[i])) ++i;
        const char before = start > 0 ? bailout[start - 1] : ' ';
        if (before == '@' || before == '#' || is_name_char(before) || before == '.') continue;
        const std::string word = bailout.substr(start, i - start);
        const std::string lower = to_lower(word);
        for (const char* keyword : statement_keywords) {
            if (lower == keyword) {
                throw std::runtime_error("statement keyword \"" + word + "\" in the bailout: " +
                                         shortened(bailout));
            }
        }
    }
}

// The bailout's lines joined into one, a blank between each two; a comment
// on a line ends with its line.
std::string join_bailout(const std::string& text) {
    std::string joined;
    LineReader lines(text);
    for (std::string raw; lines.next(raw);) {
        std::string line = keyword_text(trim(raw));
        if (ends_with_char(line, '\\')) line.pop_back();
        trim_end(line);
        if (line.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += line;
        check_joined_size(joined);
    }
    check_bailout_words(joined);
    return joined;
}

// The items of an enumeration line. What they will hold is counted before they
// are built: a one-letter item costs many times its bytes once it is a string.
std::vector<std::string> enum_items(const std::string& line, LoadBudget& budget) {
    const size_t quotes = static_cast<size_t>(std::count(line.begin(), line.end(), '"'));
    spend(budget, quotes / 2 * sizeof(std::string) + line.size());
    return extract_quoted_strings(line);
}

// What the parameters of a function header will hold, counted before they
// are built from its text between the parentheses.
void count_function_params(const std::string& params_text, LoadBudget& budget) {
    const size_t commas = static_cast<size_t>(std::count(params_text.begin(), params_text.end(), ','));
    spend(budget, (commas + 1) * sizeof(std::pair<std::string, std::string>) + params_text.size());
}

// The type keyword with which a lower-cased declaration line begins
// ("complex", "float", "int" or "bool", followed by a blank), or "".
std::string leading_type(const std::string& lower) {
    for (const char* type : {"complex", "float", "int", "bool"}) {
        if (starts_with(lower, std::string(type) + " ")) return type;
    }
    return std::string();
}

// True for a lower-cased line that opens a function: "func", after a type
// or not, and a name with its parameters in parentheses.
bool is_function_header(const std::string& lower) {
    const std::string type = leading_type(lower);
    const std::string header = type.empty() ? lower : trim(lower.substr(type.size() + 1));
    return starts_with(header, "func ") && header.find('(') != std::string::npos;
}

}  // namespace

std::string keyword_text(const std::string& trimmed_line) {
    return trim(trimmed_line.substr(0, comment_start(trimmed_line)));
}

SectionMap split_sections(const std::string& body, const std::vector<std::string>& names) {
    SectionMap sections;
    std::string current;  // empty: lines are dropped
    LineReader lines(body);
    for (std::string line; lines.next(line);) {
        trim_in_place(line);
        if (line.empty() || line[0] == ';') continue;
        if (is_section_header(line)) {
            const std::string name = to_lower(line.substr(0, line.size() - 1));
            current.clear();
            for (const std::string& known : names) {
                if (known == name) current = name;
            }
            continue;
        }
        if (!current.empty()) {
            std::string& section = sections[current];
            section += line;
            section += '\n';
        }
    }
    return sections;
}

std::vector<std::string> extract_quoted_strings(const std::string& text) {
    std::vector<std::string> items;
    size_t p = 0;
    for (;;) {
        const size_t open = text.find('"', p);
        if (open == std::string::npos || open + 1 >= text.size()) break;
        const size_t close = text.find('"', open + 1);
        if (close == std::string::npos) break;
        items.push_back(text.substr(open + 1, close - open - 1));
        p = close + 1;
    }
    return items;
}

void collect_enum_lists(const std::string& text, EnumLists& enums, LoadBudget& budget) {
    std::string block;
    std::string pending;
    bool continued = false;
    LineReader lines(text);
    for (std::string line; lines.next(line);) {
        trim_in_place(line);
        line.erase(comment_start(line));
        trim_end(line);
        if (line.empty()) continue;
        if (continued) {
            continued = ends_with_char(line, '\\');
            pending += " " + (continued ? trim(line.substr(0, line.size() - 1)) : line);
            check_joined_size(pending);
            if (!continued && !block.empty()) enums[block] = enum_items(pending, budget);
            continue;
        }
        // Keywords in any letter case, read from the head of the line alone;
        // the block's name as written.
        const std::string lower = to_lower(line.substr(0, 32));
        const std::string type = leading_type(lower);
        const size_t typed = type.empty() ? 0 : type.size() + 1;
        const std::string header = lower.substr(typed);
        if (starts_with(header, "param ") || starts_with(header, "func ")) {
            const std::string rest = trim(line.substr(typed + header.find(' ') + 1));
            block = rest.substr(0, rest.find(' '));
        } else if (lower == "endparam" || lower == "endfunc") {
            block.clear();
        } else if (!block.empty() && starts_with(lower, "enum")) {
            if (ends_with_char(line, '\\')) {
                pending = trim(line.substr(0, line.size() - 1));
                continued = true;
            } else {
                enums[block] = enum_items(line, budget);
            }
        }
    }
}

void collect_enum_lists(const std::string& text, EnumLists& enums) {
    LoadBudget budget;
    collect_enum_lists(text, enums, budget);
}

// Decides the static if-chains of one section of a reading, with the names
// that all its sections share.
std::string resolve_static_ifs(const std::string& text, ConditionNames& names) {
    std::string out;
    ConditionStack stack;
    LineReader lines(text);
    for (std::string raw; lines.next(raw);) {
        const std::string line = keyword_text(trim(raw));
        const std::string lower = to_lower(line);
        std::string condition;
        if (is_keyword_line(line, "if", condition)) {
            if (condition.find('"') != std::string::npos) {
                // Inside a branch not chosen the condition is not evaluated.
                const bool value = is_live(stack) && eval_condition(names, condition);
                push_frame(stack, ConditionFrame{true, value, value, false, shortened(line)});
            } else {
                if (is_live(stack)) out += raw + "\n";
                push_frame(stack, ConditionFrame{false, true, false, false, shortened(line)});
            }
        } else if (is_keyword_line(line, "elseif", condition) || lower == "else") {
            // A branch after the "else" of a static chain would be dropped or
            // kept unseen, as the scene's values choose; the statement
            // translator refuses one in a chain that stays in the text.
            if (top_is_static(stack)) {
                ConditionFrame& chain = stack.frames.back();
                if (chain.after_else) {
                    throw std::runtime_error("\"" + std::string(lower == "else" ? "else" : "elseif") +
                                             "\" after \"else\" in the block: " + chain.opened_by);
                }
                chain.after_else = lower == "else";
            }
            if (!top_is_static(stack)) {
                if (is_live(stack)) out += raw + "\n";
            } else if (stack.frames.back().taken || inactive_static_below_top(stack)) {
                set_top_active(stack, false);
            } else {
                set_top_active(stack, lower == "else" || eval_condition(names, condition));
            }
        } else if (lower == "endif") {
            // The statement translator refuses a lone else or elseif, which
            // stay in the text; a lone endif would vanish here unseen.
            if (stack.frames.empty()) throw std::runtime_error("\"endif\" without an open \"if\"");
            if (!top_is_static(stack) && is_live(stack)) out += raw + "\n";
            pop_frame(stack);
        } else if (is_live(stack)) {
            out += raw + "\n";
        }
    }
    // A static chain left open would take the rest of the section with it
    // unseen; one that stays in the text is refused by the statement
    // translator, which knows the loops around it.
    for (auto frame = stack.frames.rbegin(); frame != stack.frames.rend(); ++frame) {
        if (frame->is_static) throw std::runtime_error("\"if\" without its \"endif\": " + frame->opened_by);
    }
    return out;
}

std::string resolve_static_ifs(const std::string& text, const ParamValues& params, const EnumLists& enums) {
    ConditionNames names(params, enums);
    return resolve_static_ifs(text, names);
}

bool eval_static_condition(const ParamValues& params, const EnumLists& enums, const std::string& condition) {
    ConditionNames names(params, enums);
    return eval_condition(names, condition);
}

std::string extract_user_functions(const std::string& text, std::vector<UserFunction>& functions,
                                   LoadBudget& budget) {
    LineReader lines(text);
    std::string out;
    bool in_function = false;
    UserFunction function;
    std::string opened_by;  // the header of the function being read
    // The formula language ignores letter case in names: "f" and "F" would
    // be one function of two bodies. Lower-cased name to the name as written.
    std::map<std::string, std::string> names;
    for (const UserFunction& known : functions) names.emplace(to_lower(known.name), known.name);
    for (std::string raw; lines.next(raw);) {
        const std::string line = join_continued(lines, raw);
        const std::string keyword_line = keyword_text(line);
        // Keywords and type names match in any letter case; the types are
        // kept lower-cased, as the translator reads them.
        const std::string lower = to_lower(keyword_line);
        if (in_function) {
            if (lower == "endfunc") {
                functions.push_back(function);
                in_function = false;
            } else if (is_function_header(lower)) {
                throw std::runtime_error("\"func\" inside an open \"func\": " + opened_by);
            } else {
                function.body += line + "\n";
            }
            continue;
        }
        const std::string type = leading_type(lower);
        const std::string return_type = type.empty() ? "complex" : type;
        const std::string header = type.empty() ? keyword_line : trim(keyword_line.substr(type.size() + 1));
        if (starts_with(to_lower(header), "func ")) {
            const std::string declaration = trim(header.substr(5));
            const size_t open = declaration.find('(');
            if (open != std::string::npos) {
                in_function = true;
                opened_by = shortened(keyword_line);
                function = UserFunction{};
                function.return_type = return_type;
                function.name = trim(declaration.substr(0, open));
                const auto first = names.emplace(to_lower(function.name), function.name);
                if (!first.second) {
                    throw std::runtime_error("user function \"" + function.name + "\" defined twice (\"" +
                                             first.first->second + "\" before it; names ignore letter case)");
                }
                const size_t close = declaration.rfind(')');
                const size_t params_end = close != std::string::npos && close > open ? close : declaration.size();
                const std::string params_text = declaration.substr(open + 1, params_end - open - 1);
                count_function_params(params_text, budget);
                size_t p = 0;
                while (p <= params_text.size()) {
                    size_t comma = params_text.find(',', p);
                    if (comma == std::string::npos) comma = params_text.size();
                    std::string piece = trim(params_text.substr(p, comma - p));
                    p = comma + 1;
                    if (starts_with(to_lower(piece), "const ")) piece = trim(piece.substr(6));
                    const size_t blank = piece.rfind(' ');
                    if (piece.empty() || blank == std::string::npos) continue;
                    function.params.emplace_back(to_lower(trim(piece.substr(0, blank))),
                                                 trim(piece.substr(blank + 1)));
                }
                continue;
            }
        }
        out += line + "\n";
    }
    // A function never closed would take the rest of the section with it.
    if (in_function) throw std::runtime_error("\"func\" without its \"endfunc\": " + opened_by);
    return out;
}

std::string extract_user_functions(const std::string& text, std::vector<UserFunction>& functions) {
    LoadBudget budget;
    return extract_user_functions(text, functions, budget);
}

void parse_fractal_formula(const std::string& body, Layer& layer, LoadBudget& budget) {
    const SectionMap sections = split_sections(body, {"global", "init", "loop", "bailout", "default", "switch"});
    collect_enum_lists(section_text(sections, "default"), layer.enums, budget);

    // A formula's global section declares what init and loop use; placed at
    // the start of init it runs per sample and gives the same values.
    ConditionNames names(layer.params, layer.enums);
    const std::string init = section_text(sections, "global") + section_text(sections, "init");
    const std::string resolved_init = resolve_static_ifs(init, names);
    layer.init = trim(extract_user_functions(resolved_init, layer.user_functions, budget));
    layer.loop = trim(resolve_static_ifs(section_text(sections, "loop"), names));
    layer.bailout = join_bailout(section_text(sections, "bailout"));
    size_t statements = held_size(layer.init) + held_size(layer.loop) + held_size(layer.bailout);
    for (const UserFunction& function : layer.user_functions) statements += held_size(function.body);
    spend(budget, statements);

    const auto test = layer.params.find("test");
    if (test != layer.params.end()) {
        const std::vector<std::string>& items = layer.enums["test"];
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == test->second) {
                layer.test_index = static_cast<int32_t>(i);
                break;
            }
        }
    }
}

void parse_fractal_formula(const std::string& body, Layer& layer) {
    LoadBudget budget;
    parse_fractal_formula(body, layer, budget);
}

void parse_coloring_formula(const std::string& body, ColoringFormula& coloring, LoadBudget& budget) {
    const SectionMap sections = split_sections(body, {"global", "init", "loop", "final", "default"});
    collect_enum_lists(section_text(sections, "default"), coloring.enums, budget);
    ConditionNames names(coloring.params, coloring.enums);
    const std::string init = section_text(sections, "global") + section_text(sections, "init");
    coloring.init = trim(resolve_static_ifs(init, names));
    coloring.loop = trim(resolve_static_ifs(section_text(sections, "loop"), names));
    coloring.final = trim(resolve_static_ifs(section_text(sections, "final"), names));
    spend(budget, held_size(coloring.init) + held_size(coloring.loop) + held_size(coloring.final));
}

void parse_coloring_formula(const std::string& body, ColoringFormula& coloring) {
    LoadBudget budget;
    parse_coloring_formula(body, coloring, budget);
}
