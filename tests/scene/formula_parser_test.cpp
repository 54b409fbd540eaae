/*
 * Tests the parser that turns the body of a formula entry into the texts a layer or colouring
 * uses. split_sections sorts lines under the headers asked for. resolve_static_ifs decides each if
 * chain that compares a parameter with a quoted enumeration item, and keeps only the chosen
 * branch. collect_enum_lists and extract_user_functions take enumerations and func blocks out of
 * the text. parse_fractal_formula and parse_coloring_formula fill a Layer or ColoringFormula from
 * a whole entry, using parameter values that must be set on it before the call.
 */
#include "scene/formula_parser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "scene/entry_split.h"
#include "scene/string_utils.h"
#include "tests/support/corpus_folder.h"

namespace {

// Returns the body of a corpus file that holds exactly one entry. With no entries the failed
// expectation is recorded, and an empty body lets the caller go on.
std::string read_corpus_entry(const std::string& corpus, const std::string& name) {
    const std::vector<FormulaEntry> entries = split_entries(read_corpus_file(corpus, name));
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? std::string() : entries[0].body;
}

// "Mode" is capitalised while conditions write @mode, so lookups must ignore letter case. The
// positions 0, 1 and 2 of a, b and c are what numeric values choose.
const EnumLists mode_enums = {{"Mode", {"a", "b", "c"}}, {"other", {"x", "y"}}};

std::string resolve(const std::string& text, const ParamValues& params) {
    return resolve_static_ifs(text, params, mode_enums);
}

}  // namespace

TEST(SplitSections, HeadersCommentsAndContent) {
    // A line starts a section only when it holds a requested name, in any case, directly followed
    // by the colon and nothing else. Text before the first header and lines that are blank or only
    // a comment are dropped, while a comment after a statement stays. Leading blanks are removed,
    // and a repeated header appends to its section.
    const SectionMap s = split_sections(
        "dropped before any header\n"
        "INIT:\n"
        "  z = 0 ; kept comment\n"
        "\n"
        "  ; dropped comment\n"
        "Loop:\n"
        "z = z^2 + #pixel\n"
        "init: x = 1\n"     // a header with a statement is content
        "init :\n"          // a blank before the colon: content
        "init:\n"           // again: continues init
        "w = 2\n",
        {"init", "loop"});
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s.at("init"), "z = 0 ; kept comment\nw = 2\n");
    EXPECT_EQ(s.at("loop"), "z = z^2 + #pixel\ninit: x = 1\ninit :\n");
}

TEST(SplitSections, UnknownHeadersEndTheSectionBeforeThem) {
    // perturbinit, final, perturbloop and builtin are not requested. Each one ends the section
    // before it and its own lines are dropped, so init does not take "dz = 0" and loop does not
    // take "#index = 1".
    const SectionMap s = split_sections(
        "init:\n z = 0\n"
        "perturbinit:\n dz = 0\n"
        "loop:\n z = z*z\n"
        "final:\n #index = 1\n"
        "perturbloop:\n dz = 2*dz\n"
        "bailout:\n |z| < 4\n"
        "builtin:\n x\n",
        {"init", "loop", "bailout", "default", "switch"});
    EXPECT_EQ(s.at("init"), "z = 0\n");
    EXPECT_EQ(s.at("loop"), "z = z*z\n");
    EXPECT_EQ(s.at("bailout"), "|z| < 4\n");
}

TEST(StaticIfs, ChainsKeepExactlyOneBranch) {
    // The line after endif shows that text outside the chain always stays.
    const std::string chain =
        "if @mode == \"a\"\nA\nelseif @mode == \"b\"\nB\nelse\nE\nendif\nafter\n";
    struct Case {
        const char* value;  // nullptr: the scene does not set the parameter
        const char* kept;
    };
    // A number chooses the item at that position, so "1" is "b". " 0x" is read like stoi: the
    // leading blank is skipped and the trailing text ignored, which gives 0, "a". A number too
    // large for int, an unknown item or an unset parameter chooses no item, so else wins.
    const Case cases[] = {
        {"a", "A\nafter\n"},
        {"b", "B\nafter\n"},
        {"c", "E\nafter\n"},
        {"1", "B\nafter\n"},   // a number is the item's position
        {" 0x", "A\nafter\n"},  // read like stoi: leading number only
        {"zz", "E\nafter\n"},
        {"99999999999", "E\nafter\n"},
        {nullptr, "E\nafter\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ParamValues params;
        // The stored name "MODE", the text's @mode and the list's "Mode" all differ in case.
        if (c.value) params["MODE"] = c.value;  // names match in any letter case
        EXPECT_EQ(resolve(chain, params), c.kept);
    }
}

TEST(StaticIfs, NestingAndDynamicChains) {
    const ParamValues b = {{"mode", "b"}, {"other", "y"}};
    // A static chain inside a branch not chosen is not evaluated and vanishes whole.
    EXPECT_EQ(resolve("if @mode == \"a\"\n if @other == \"y\"\n X\n else\n Y\n endif\nendif\nZ\n", b), "Z\n");
    // A dynamic chain inside a chosen branch keeps its keyword lines as read.
    EXPECT_EQ(resolve("if @mode == \"b\"\n  if |z| > 2\n  X\n  else\n  Y\n  endif\nendif\n", b),
              "  if |z| > 2\n  X\n  else\n  Y\n  endif\n");
    // ... and vanishes with them inside a branch not chosen.
    EXPECT_EQ(resolve("if @mode == \"a\"\nif |z| > 2\nX\nendif\nendif\nW\n", b), "W\n");
    // A static chain inside a dynamic one is still decided.
    EXPECT_EQ(resolve("if x > 1\nif @other == \"y\"\nY\nelse\nN\nendif\nelse\nQ\nendif\n", b),
              "if x > 1\nY\nelse\nQ\nendif\n");
    // An elseif without quotes in a static chain is static and false.
    EXPECT_EQ(resolve("if @mode == \"a\"\nA\nelseif x > 1\nX\nelse\nE\nendif\n", b), "E\n");
    // Without an open chain an else is kept for the translator to refuse; so
    // are a second else and an if left open in a chain that stays in the text.
    EXPECT_EQ(resolve("else\nz\n", b), "else\nz\n");
    // "if x > 1" is dynamic, so it stays in the text together with both else lines.
    EXPECT_EQ(resolve("if x > 1\nelse\nelse\n", b), "if x > 1\nelse\nelse\n");

    // Deep nesting, as hostile text may have, is resolved line by line.
    std::string deep = "if @mode == \"a\"\n";
    // At the deepest point 100001 chains are open: the static outer one plus 50000 dynamic and
    // 50000 static ones. All of them vanish with the branch not chosen, leaving only E.
    for (int i = 0; i < 50000; ++i) deep += "if x\nif @mode == \"b\"\n";
    deep += "X\n";
    for (int i = 0; i < 50000; ++i) deep += "endif\nendif\n";
    EXPECT_EQ(resolve(deep + "else\nE\nendif\n", b), "E\n");
}

TEST(StaticIfs, EndifWithoutAnOpenIfIsRefused) {
    const ParamValues b = {{"mode", "b"}};
    // Each text has one endif more than it opened. The extra one may follow a static chain or a
    // dynamic one, be written in mixed case with a comment, or be indented.
    const char* texts[] = {
        "endif\nendif\nz = 1\n",
        "if @mode == \"b\"\nB\nendif\nendif\n",  // one more than the static chain opened
        "if x > 1\nX\nendif\nEndIf ; closes nothing\n",
        "if @mode == \"a\"\nA\nendif\nz = 1\n  endif\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        try {
            resolve(text, b);
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "\"endif\" without an open \"if\"");
        }
    }
}

TEST(StaticIfs, KeywordsWithTrailingComments) {
    const ParamValues b = {{"mode", "b"}, {"other", "y"}};
    // The quoted word in the comment after the condition is not read as an item, and the comments
    // after else and endif are dropped.
    EXPECT_EQ(resolve("if @mode == \"a\" ; first \"quoted\"\nA\nelse ; comment\nE\nendif ; x\nafter\n", b),
              "E\nafter\n");
    // "else; if(...)": the if after the ';' is a comment, as in real formulas.
    EXPECT_EQ(resolve("if @mode == \"a\"\nA\nelse; if(@mode == \"b\")\nB\nendif\n", b), "B\n");
    // Even without a blank, the ';' after else starts a comment, so the line is a plain else. With
    // mode b the first condition is false, so C is kept; the condition in the comment is never
    // read.
    EXPECT_EQ(resolve("if @mode == \"a\"\nA\nelse;if(@mode == \"c\")\nC\nendif\n", b), "C\n");
    // A ';' inside quotes is no comment.
    const EnumLists semi = {{"t", {"1/z;(x,iy)", "other"}}};
    // The item itself holds a ';', so a condition is cut only at a ';' outside quotes, and the
    // whole quoted item is compared.
    EXPECT_EQ(resolve_static_ifs("if @t == \"1/z;(x,iy)\"\nA\nelse\nE\nendif\n", {{"t", "1/z;(x,iy)"}}, semi),
              "A\n");
}

TEST(StaticIfs, KeywordFollowedByParenthesis) {
    const ParamValues b = {{"mode", "b"}, {"other", "y"}};
    // "if(" and "elseif(" count as keywords with no blank before the parenthesis.
    EXPECT_EQ(resolve("if(@mode == \"a\")\nA\nelseif(@mode == \"b\")\nB\nelse\nE\nendif\n", b), "B\n");
    // A dynamic "if(" still pairs with its own else and endif.
    EXPECT_EQ(resolve("if @mode == \"b\"\nif(x > 1)\nX\nelse\nY\nendif\nelse\nE\nendif\n", b),
              "if(x > 1)\nX\nelse\nY\nendif\n");
}

TEST(StaticIfs, KeywordsInAnyLetterCase) {
    const ParamValues b = {{"mode", "b"}, {"other", "y"}};
    // Keywords match in any case, and so does the parameter name inside the condition.
    EXPECT_EQ(resolve("IF (@Mode == \"a\")\nA\nElseIf(@MODE == \"b\")\nB\nELSE\nE\nEndIf\nafter\n", b),
              "B\nafter\n");
    EXPECT_EQ(resolve("If @mode == \"a\"\nA\nElse\nE\nENDIF\n", b), "E\n");
    // A dynamic chain in capitals keeps its keyword lines as written.
    EXPECT_EQ(resolve("IF (@mode == \"b\")\nIF x > 1\nX\nELSE\nY\nENDIF\nENDIF\n", b), "IF x > 1\nX\nELSE\nY\nENDIF\n");
}

// Generated at a size where comparing every condition's name with every
// parameter and every list would take minutes.
TEST(StaticIfs, ManyConditionsOverManyParameters) {
    // There are 50000 parameters, each with its own list and condition, plus 50000 conditions on
    // one list of 50000 items. Comparing every condition with every parameter would mean about 2.5
    // billion comparisons.
    const int n = 50000;
    ParamValues params;
    EnumLists enums;
    std::string text;
    std::string expected;
    for (int i = 0; i < n; ++i) {
        const std::string name = "p" + std::to_string(i);
        // The item's text, its position as a number, or another item.
        params[name] = i % 3 == 0 ? "b" : i % 3 == 1 ? "1" : "a";
        // Lists are keyed "P" + i while the parameters are "p" + i, so each lookup must ignore
        // case. Values cycle by i % 3: "b" matches; "1" is position 1, which is "b", and matches;
        // "a" fails. So x_i is expected unless i % 3 is 2.
        enums["P" + std::to_string(i)] = {"a", "b"};
        text += "if @" + name + " == \"b\"\nx" + std::to_string(i) + "\nendif\n";
        if (i % 3 != 2) expected += "x" + std::to_string(i) + "\n";
    }
    // One long list that every further condition looks into.
    std::vector<std::string>& long_list = enums["long"];
    for (int i = 0; i < n; ++i) long_list.push_back("item" + std::to_string(i));
    params["long"] = "item" + std::to_string(n - 1);
    for (int i = 0; i < n; ++i) {
        // Condition i compares with item i - 1, and condition 0 with the last item. The value is
        // "item49999", so of the y lines only y0 is kept.
        text += "if @long == \"item" + std::to_string(i == 0 ? n - 1 : i - 1) + "\"\ny" + std::to_string(i) +
                "\nendif\n";
    }
    expected += "y0\n";
    EXPECT_EQ(resolve_static_ifs(text, params, enums), expected);
}

TEST(StaticConditions, Operators) {
    // With these values, the last row shows that && binds tighter than ||: a || (b && x) gives
    // false || (true && false), which is false. Malformed conditions and unknown names give false
    // rather than an error.
    const ParamValues params = {{"mode", "b"}, {"other", "y"}};
    const struct {
        const char* condition;
        bool value;
    } cases[] = {
        {"@mode == \"b\"", true},
        {"(@mode == \"b\")", true},
        {"@mode == \"a\"", false},
        {"@mode != \"a\"", true},
        {"@mode != \"b\"", false},
        {"!(@mode == \"a\")", true},
        {"!(@mode == \"b\")", false},
        {"!!(@mode == \"b\")", true},
        {"! (@mode == \"b\")", false},
        {"@mode == \"a\" || @mode == \"b\"", true},
        {"(@mode == \"a\") || (@other == \"y\")", true},
        {"@mode == \"b\" && @other == \"x\"", false},
        {"(@mode == \"b\") && (@other == \"y\")", true},
        {"@mode == \"a\" || @mode == \"b\" && @other == \"x\"", false},  // && binds tighter
        {"(@mode == \"a\" || @mode == \"b\") && !(@other == \"x\")", true},
        {"((((@mode == \"b\"))))", true},
        {"@nothing == \"a\"", false},
        {"@mode == \"zz\"", false},
        {"@mode == b", false},
        {"mode == \"b\"", false},
        {"@mode = \"b\"", false},
        {"", false},
        {"(", false},
        {")(", false},
        {"@mode == \"b", false},
        {"@mode == \"b\" && x > 1", false},  // a comparison without an item is false
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(eval_static_condition(params, mode_enums, c.condition), c.value);
    }
    // Hostile nesting ends as false, not as a stack overflow.
    EXPECT_FALSE(eval_static_condition(params, mode_enums, std::string(100000, '(') + "@mode == \"b\""));
    EXPECT_FALSE(eval_static_condition(params, mode_enums, std::string(100000, '!') + "(@mode == \"a\")"));
}

TEST(EnumLists, BlocksContinuationsAndComments) {
    // A list already in the map stays after collecting.
    EnumLists enums = {{"kept", {"k"}}};
    // An enum line counts only inside a param or func block, and the list is named after the
    // block's last word. Lines outside a block, after endparam, or in a block never closed add
    // nothing. A '\' continues a line, even across a blank one. An empty item is kept, and text
    // after a ';' outside quotes is dropped.
    collect_enum_lists(
        "title = \"x\"\n"
        "enum = \"outside\" \"any block\"\n"
        "param method\n"
        "  enum = \"ntfl-A\" \"ntfl-B\" ; two items \"not an item\"\n"
        "endparam ; end of method\n"
        "enum = \"after endparam\"\n"
        "int param transtype\n"
        "  enum = \"None\" \"1/z;(x,iy)\" \\\n"
        "\n"
        "         \"a\" \"\" \\\n"
        "         \"last\"\n"
        "endparam\n"
        "func fn1\n"
        "  enum = \"f\"\n"
        "endfunc\n"
        "Int Param Shape\n"
        "  Enum = \"Round\" \"Square\"\n"
        "EndParam\n"
        "param open\n"
        "  enum = \"never\" \\\n",
        enums);
    // The five lists are the kept one plus method, transtype, fn1 and Shape; "open" is absent
    // because its block never closes.
    EXPECT_EQ(enums.size(), 5u);
    EXPECT_EQ(enums["Shape"], (std::vector<std::string>{"Round", "Square"}));
    EXPECT_EQ(enums["kept"], (std::vector<std::string>{"k"}));
    EXPECT_EQ(enums["method"], (std::vector<std::string>{"ntfl-A", "ntfl-B"}));
    EXPECT_EQ(enums["transtype"], (std::vector<std::string>{"None", "1/z;(x,iy)", "a", "", "last"}));
    EXPECT_EQ(enums["fn1"], (std::vector<std::string>{"f"}));
}

TEST(UserFunctions, HeadersBodiesAndBrokenBlocks) {
    std::vector<UserFunction> functions;
    // A closed func block leaves the text and becomes a UserFunction. Its header may run over
    // lines joined by '\'. A parameter with no name ("single") is dropped, as is "const". With no
    // type before func, the return type comes out as complex. The body keeps the comment of its
    // statement but not the one after endfunc. "func noparen", with no parentheses and no endfunc,
    // stays in the text.
    const std::string rest = extract_user_functions(
        "z = 0\n"
        "func mix(complex a, \\\n"
        "   const float t, \\\n"
        "   single, int n)\n"
        "  return a*t ; comment\n"
        "endfunc ; end of mix\n"
        "float func half(float x)\n"
        "return x/2\n"
        "endfunc\n"
        "func noparen\n"
        "y = 1\n",
        functions);
    EXPECT_EQ(rest, "z = 0\nfunc noparen\ny = 1\n");
    ASSERT_EQ(functions.size(), 2u);
    EXPECT_EQ(functions[0].name, "mix");
    EXPECT_EQ(functions[0].return_type, "complex");
    EXPECT_EQ(functions[0].params,
              (std::vector<std::pair<std::string, std::string>>{{"complex", "a"}, {"float", "t"}, {"int", "n"}}));
    EXPECT_EQ(functions[0].body, "return a*t ; comment\n");
    EXPECT_EQ(functions[1].name, "half");
    EXPECT_EQ(functions[1].return_type, "float");
    EXPECT_EQ(functions[1].body, "return x/2\n");
}

// Keywords and type names in any letter case; names keep theirs, types come
// out lower-cased.
TEST(UserFunctions, KeywordsAndTypesInAnyCase) {
    using Params = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* block;
        const char* name;
        const char* return_type;
        Params params;
    } cases[] = {
        {"Complex Func Twice(Complex V, CONST Float T)\n  return V*T\nEndFunc\n", "Twice", "complex",
         {{"complex", "V"}, {"float", "T"}}},
        {"BOOL FUNC Small(INT N, Bool B)\n  return N < 3\nENDFUNC\n", "Small", "bool", {{"int", "N"}, {"bool", "B"}}},
        {"FLOAT func Half(float X)\n  return X/2\nendFunc\n", "Half", "float", {{"float", "X"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        std::vector<UserFunction> functions;
        // Only the block is removed; the statement after it is returned as the rest.
        EXPECT_EQ(extract_user_functions(std::string(c.block) + "z = 0\n", functions), "z = 0\n");
        ASSERT_EQ(functions.size(), 1u);
        EXPECT_EQ(functions[0].name, c.name);
        EXPECT_EQ(functions[0].return_type, c.return_type);
        EXPECT_EQ(functions[0].params, c.params);
    }
}

// A block left open, a branch after a chain's "else", two functions of one
// name and a statement keyword in the bailout are refused, whatever the
// scene's values choose, with one line that quotes the block or the bailout.
TEST(FormulaBlocks, OpenBlocksAndMisplacedKeywordsAreRefused) {
    // Declaring mode with items a and b makes the @mode comparisons static.
    const std::string default_section = "default:\nparam mode\n  enum = \"a\" \"b\"\nendparam\n";
    // The message quotes at most 60 characters of the if line and then "...". That is the 13
    // characters of `if @mode == "` plus 47 of the 100-character item.
    const std::string long_item(100, 'x');
    const struct {
        const char* what;
        std::string body;
        std::string message;
        bool coloring = false;  // a colouring entry, not a fractal formula
    } cases[] = {
        {"static if never closed, its branch not chosen",
         "init:\nz = 0\nloop:\nz = z*z + #pixel\nif @mode == \"a\"\nz = 0\n",
         "\"if\" without its \"endif\": if @mode == \"a\""},
        {"static if never closed, its branch chosen",
         "loop:\nif @mode == \"b\"\nz = z*z + #pixel\n", "\"if\" without its \"endif\": if @mode == \"b\""},
        {"the outer of two static ifs never closed",
         "loop:\nIf (@mode == \"a\") ; outer\nif @mode == \"b\"\nendif\nz = z\n",
         "\"if\" without its \"endif\": If (@mode == \"a\")"},
        {"static if never closed around a dynamic one",
         "loop:\nif @mode == \"b\"\nif |z| > 1\nz = 0\nendif\n", "\"if\" without its \"endif\": if @mode == \"b\""},
        {"static if never closed in a colouring", "final:\nif @mode == \"a\"\n#index = 1\n",
         "\"if\" without its \"endif\": if @mode == \"a\"", true},
        {"a long if line cut short", "loop:\nif @mode == \"" + long_item + "\"\n",
         "\"if\" without its \"endif\": if @mode == \"" + long_item.substr(0, 47) + "..."},
        {"else after else", "loop:\nif @mode == \"a\"\nz = 1\nelse\nz = 2\nelse\nz = 3\nendif\n",
         "\"else\" after \"else\" in the block: if @mode == \"a\""},
        {"elseif after else", "loop:\nif @mode == \"b\"\nz = 1\nElse\nz = 2\nelseif @mode == \"a\"\nz = 3\nendif\n",
         "\"elseif\" after \"else\" in the block: if @mode == \"b\""},
        {"else after else in a branch not chosen",
         "loop:\nif @mode == \"a\"\nif @mode == \"b\"\nelse\nelse\nendif\nendif\n",
         "\"else\" after \"else\" in the block: if @mode == \"b\""},
        {"func never closed", "init:\nfunc f(complex a) ; doubles\nreturn 2*a\nz = 0\nloop:\nz = f(z)\n",
         "\"func\" without its \"endfunc\": func f(complex a)"},
        {"func inside a func", "init:\nfloat func f(float a)\nfunc g(float b)\nreturn b\nendfunc\nendfunc\n",
         "\"func\" inside an open \"func\": float func f(float a)"},
        {"two functions of one name in any case",
         "init:\nfunc sq(complex a)\nreturn a*a\nendfunc\nfunc SQ(complex a)\nreturn a\nendfunc\n",
         "user function \"SQ\" defined twice (\"sq\" before it; names ignore letter case)"},
        {"two functions of one name",
         "init:\nfunc f(complex a)\nreturn a\nendfunc\nfloat func f(float a)\nreturn a\nendfunc\n",
         "user function \"f\" defined twice (\"f\" before it; names ignore letter case)"},
        {"a stray endif after the bailout", "loop:\nz = z\nbailout:\n|z| <= @bailout\nendif\n",
         "statement keyword \"endif\" in the bailout: |z| <= @bailout endif"},
        {"a statement in the bailout", "loop:\nz = z\nbailout:\nIF |z| < 4\n",
         "statement keyword \"IF\" in the bailout: IF |z| < 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Both parsers get mode = "b", and each case body has the default section appended, so
            // the refusal does not depend on which branch is chosen.
            if (c.coloring) {
                ColoringFormula coloring;
                coloring.params = {{"mode", "b"}};
                parse_coloring_formula(c.body + default_section, coloring);
            } else {
                Layer layer;
                layer.params = {{"mode", "b"}};
                parse_fractal_formula(c.body + default_section, layer);
            }
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// The lines of a bailout are joined with a blank between them; a comment
// ends with its line, and a keyword only counts as a word of its own.
TEST(FormulaBlocks, BailoutLinesJoinWithABlank) {
    Layer layer;
    // In the bailout, the comment is removed and lines are joined with one blank. #endif, @return,
    // endiff and if_z are not keywords, because a keyword must be a word of its own.
    parse_fractal_formula(
        "loop:\nz = z\nbailout:\n|z| <= @bailout ; an endif was here\n&& #endif + @return \\\n< endiff + if_z\n",
        layer);
    EXPECT_EQ(layer.bailout, "|z| <= @bailout && #endif + @return < endiff + if_z");
}

TEST(FractalFormula, SectionsBailoutAndTestIndex) {
    Layer layer;
    layer.params = {{"kind", "second"}, {"test", "imag"}};
    // The global section's chosen line comes before init's own lines. The func inside init is
    // taken out, and each section comes out with its leading blanks removed and without a final
    // line end. "imag" is item 2 of mod, real and imag, which gives test_index 2.
    parse_fractal_formula(
        "Global:\n"
        "if @kind == \"second\"\n"
        "  complex k = 2\n"
        "else\n"
        "  complex k = 3\n"
        "endif\n"
        "init:\n"
        "  z = 0\n"
        "  func sq(complex a)\n"
        "    return a*a\n"
        "  endfunc\n"
        "loop:\n"
        "  z = sq(z) + k*#pixel\n"
        "final:\n"
        "  #index = 0\n"
        "bailout:\n"
        "  |z| < \\\n"
        "  @bailout &&\n"
        "  1\n"
        "default:\n"
        "  param kind\n    enum = \"first\" \"second\"\n  endparam\n"
        "  param test\n    enum = \"mod\" \"real\" \"imag\"\n  endparam\n",
        layer);
    EXPECT_EQ(layer.init, "complex k = 2\nz = 0");
    EXPECT_EQ(layer.loop, "z = sq(z) + k*#pixel");
    EXPECT_EQ(layer.bailout, "|z| < @bailout && 1");
    ASSERT_EQ(layer.user_functions.size(), 1u);
    EXPECT_EQ(layer.user_functions[0].name, "sq");
    EXPECT_EQ(layer.test_index, 2);

    // Here "1" would choose item "b", yet test_index stays 0, so the index is not simply the
    // value's position in the list.
    Layer unknown_test;
    unknown_test.params = {{"test", "1"}};
    parse_fractal_formula("loop:\nz = z\ndefault:\nparam test\nenum = \"a\" \"b\"\nendparam\n", unknown_test);
    EXPECT_EQ(unknown_test.test_index, 0);

    // Without a default section, a parameter that has a value still gets an empty list entry.
    Layer no_list;
    no_list.params = {{"test", "a"}};
    parse_fractal_formula("loop:\nz = z\n", no_list);
    EXPECT_EQ(no_list.enums.count("test"), 1u);
    EXPECT_TRUE(no_list.enums["test"].empty());
}

// Runs of continued lines as hostile files write them: 4 MiB joined into one
// line in init, in the bailout and in an enumeration.
TEST(FractalFormula, LongRunsOfContinuedLinesJoin) {
    // 4 MiB divided by the 8 bytes of "z + 1 \\\n" gives 524288 lines.
    const size_t n = (size_t(4) << 20) / 8;
    std::string run;  // n lines of 8 bytes
    for (size_t i = 0; i < n; ++i) run += "z + 1 \\\n";
    std::string items;
    for (size_t i = 0; i < n; ++i) items += "\"i\" \\\n";
    Layer layer;
    parse_fractal_formula("init:\nz = 0 + \\\n" + run + "z\nloop:\nz = z\nbailout:\n|z| < \\\n" + run + "4\n" +
                              "default:\nparam a\nenum = \\\n" + items + "\"last\"\nendparam\n",
                          layer);
    std::string sum;
    for (size_t i = 0; i < n; ++i) sum += " z + 1";
    // The blank before a '\', the '\' and the line end join into one blank: "z = 0 + \\" becomes
    // "z = 0 +", followed by " z + 1" for each line and then " z".
    EXPECT_EQ(layer.init, "z = 0 +" + sum + " z");
    EXPECT_EQ(layer.bailout, "|z| <" + sum + " 4");
    // The run gives n items, and "last" makes n + 1.
    ASSERT_EQ(layer.enums["a"].size(), n + 1);
    EXPECT_EQ(layer.enums["a"].back(), "last");
}

// A joined line that no scene could carry is refused as it grows past the
// 16 MiB of a scene's formula texts.
TEST(FractalFormula, JoinedLinesPastTheLimitAreRefused) {
    // Two pieces of 9 MiB join to 18 MiB, past the 16 MiB limit, whether they sit in init, in the
    // bailout or in an enumeration.
    const std::string half(9 << 20, 'x');  // two pieces pass 16 MiB
    const std::string sections[] = {
        "init:\nz = " + half + " \\\n+ " + half + "\nloop:\nz = z\n",
        "loop:\nz = z\nbailout:\n" + half + " \\\n" + half + "\n",
        "loop:\nz = z\ndefault:\nparam a\nenum = \"" + half + "\" \\\n\"" + half + "\"\nendparam\n",
    };
    for (const std::string& body : sections) {
        SCOPED_TRACE(body.substr(0, 20));
        Layer layer;
        try {
            parse_fractal_formula(body, layer);
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "lines continued with '\\' join to more than 16 MiB");
        }
    }
}

TEST(ColoringFormula, GlobalSectionStartsInit) {
    ColoringFormula coloring;
    coloring.params = {{"style", "b"}};
    // A lower-case "global:" header also starts init, and the negated static condition chooses its
    // branch for style b.
    parse_coloring_formula(
        "global:\nif !(@style == \"a\")\nfloat g = 1\nendif\n"
        "init:\nfloat s = g\nloop:\ns = s + 1\nfinal:\n#index = s\n"
        "default:\nparam style\nenum = \"a\" \"b\"\nendparam\n",
        coloring);
    EXPECT_EQ(coloring.init, "float g = 1\nfloat s = g");
    EXPECT_EQ(coloring.loop, "s = s + 1");
    EXPECT_EQ(coloring.final, "#index = s");
    EXPECT_EQ(coloring.enums["style"], (std::vector<std::string>{"a", "b"}));
}

TEST(RealFormulas, NtflStaticChainsAreDecided) {
    const std::string corpus = corpus_folder_or_skip();
    if (corpus.empty()) return;
    const std::string body = read_corpus_entry(corpus, "gnj-pub-ntfl.ufm");
    Layer layer;
    // Each value is an item of its list, so every quoted chain in the entry is static.
    layer.params = {{"method", "ntfl-B"}, {"level", "H=level 3"}, {"kmode", "z^k-1"}, {"power", "4/0"}};
    parse_fractal_formula(body, layer);
    EXPECT_EQ(layer.enums["method"], (std::vector<std::string>{"ntfl-A", "ntfl-B"}));
    EXPECT_EQ(layer.enums["level"], (std::vector<std::string>{"G=level 2", "H=level 3"}));
    EXPECT_EQ(layer.enums["kmode"], (std::vector<std::string>{"z^3-1", "z^4-1", "z^k-1"}));
    EXPECT_TRUE(starts_with(layer.init, "complex k = @power\n"));
    EXPECT_NE(layer.init.find("complex r = (-1.0,0.0)"), std::string::npos);
    EXPECT_EQ(layer.bailout, "(|#z-z_old|>@epsilon) && (|#z|< @bailout)");
    // Only the chosen branches remain: level 3, general power, method B.
    EXPECT_NE(layer.loop.find("epsilon = k*(k-1)*(k-2)*z^(k-3)*alpha"), std::string::npos);
    EXPECT_NE(layer.loop.find("z = z - alpha*gamma*(z*beta2"), std::string::npos);
    EXPECT_EQ(layer.loop.find("beta = 3*sq"), std::string::npos);
    EXPECT_EQ(layer.loop.find("z = z - alpha*beta*(beta2-gamma)"), std::string::npos);
    // With every chain decided, the loop holds no quoted item and no "if".
    EXPECT_EQ(layer.loop.find('"'), std::string::npos);
    EXPECT_EQ(layer.loop.find("if"), std::string::npos);

    Layer defaults;
    // "0" chooses each list's first item, and power is unset, so init starts with a constant
    // instead of @power.
    defaults.params = {{"method", "0"}, {"level", "0"}, {"kmode", "0"}};
    parse_fractal_formula(body, defaults);
    EXPECT_TRUE(starts_with(defaults.init, "complex k = (3.0,0.0)\n"));
    EXPECT_NE(defaults.loop.find("gamma = 6*alpha*z"), std::string::npos);
    EXPECT_EQ(defaults.loop.find("beta2"), std::string::npos);
}

TEST(RealFormulas, AngleColoringKeepsDynamicChains) {
    const std::string corpus = corpus_folder_or_skip();
    if (corpus.empty()) return;
    ColoringFormula coloring;
    // The entry compares transtype with numbers, not quoted items, so its chains stay dynamic
    // whatever value is set.
    coloring.params = {{"transtype", "2"}};
    parse_coloring_formula(read_corpus_entry(corpus, "gnj-pub-basic.ucl"), coloring);
    EXPECT_EQ(coloring.enums["transtype"].size(), 12u);
    // The last item holds a ';' inside quotes, and it is still one item.
    EXPECT_EQ(coloring.enums["transtype"].back(), "Four.01a 1/z;(x,iy)");
    EXPECT_EQ(coloring.enums["angletype"].size(), 5u);
    EXPECT_TRUE(starts_with(coloring.init, "complex z1 = 0\n"));
    // Numeric comparisons are dynamic: every branch stays for the compiler.
    EXPECT_NE(coloring.loop.find("if (@transtype == 0); No Transformation"), std::string::npos);
    EXPECT_NE(coloring.loop.find("else; if(@transtype == 11); Fourier1a: 1/z; F(x)+iF(y)"), std::string::npos);
    EXPECT_TRUE(starts_with(coloring.final, "if |#z - z_old| < 0.5 ; Convergence"));
    EXPECT_NE(coloring.final.find("#index = @offset1*(0.01*k/2.56)"), std::string::npos);
}
