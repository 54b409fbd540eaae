/*
 * Checks how formula files are found and how entries are chosen from them. It covers the program's
 * folder and its UF_formulas folder, the folder cut from a scene path, and the ordered candidate
 * paths built from the scene folder, the LUMARIN_FORMULAS list and the two UF_formulas folders. It
 * also covers the choice among files or entries that match more than once. Cases that depend on
 * the environment set LUMARIN_FORMULAS through ScopedEnv for their own scope. The file cases write
 * real files under a TempFolder, so every search runs against the disk.
 */
#include "scene/formula_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scene/program_folder.h"
#include "temp_folder.h"

TEST(ProgramFolder, IsTheFolderOfThisTestProgram) {
    const std::string folder = program_folder();
    ASSERT_FALSE(folder.empty());
    // The test binary has to be named formula_search_test and sit in the folder that
    // program_folder reports, and the exe-adjacent formula folder is that folder plus UF_formulas.
    EXPECT_TRUE(std::filesystem::exists(folder + "/formula_search_test"));
    EXPECT_EQ(exe_formula_dir(), folder + "/UF_formulas");
}

TEST(SceneFolder, CutAtTheLastSlash) {
    EXPECT_EQ(scene_folder("a/b/c.upr"), "a/b");
    // A bare name gives "." and a slash at the very start gives an empty folder. A backslash is no
    // separator, so "dir\\c.upr" counts as a bare name and also gives ".".
    EXPECT_EQ(scene_folder("c.upr"), ".");
    EXPECT_EQ(scene_folder("/a.upr"), "");
    EXPECT_EQ(scene_folder("dir\\c.upr"), ".");
}

TEST(FormulaCandidates, OrderAndListSplitting) {
    const std::string exe = exe_formula_dir() + "/f";
    // Expected order: the scene folder, then each piece of LUMARIN_FORMULAS split at ':', then the
    // exe folder, then the relative UF_formulas. For "d1::d2:" the pieces are d1, an empty one
    // that yields "/f", and d2, while the trailing empty piece adds nothing. A leading empty piece
    // does count, as ":d1" shows. The scene folder "" likewise yields "/f". A backslash never
    // splits, so "c:\\f" yields the pieces c and \f.
    const struct {
        const char* list;  // nullptr: LUMARIN_FORMULAS unset
        const char* folder;
        std::vector<std::string> candidates;
    } cases[] = {
        {nullptr, "scenes", {"scenes/f", exe, "UF_formulas/f"}},
        {"", "scenes", {"scenes/f", exe, "UF_formulas/f"}},
        {"d1::d2:", "scenes", {"scenes/f", "d1/f", "/f", "d2/f", exe, "UF_formulas/f"}},
        {":d1", "", {"/f", "d1/f", exe, "UF_formulas/f"}},
        {"c:\\f", ".", {"./f", "c/f", "\\f/f", exe, "UF_formulas/f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "(unset)");
        // A null value leaves the variable unset for this case, and the scope restores it
        // afterwards.
        ScopedEnv env("LUMARIN_FORMULAS", c.list);
        EXPECT_EQ(formula_candidates("f", c.folder), c.candidates);
    }
}

TEST(FindFormulaFile, FirstReadableCandidateWins) {
    TempFolder temp;
    const std::string scenes = temp.path() + "/scenes";
    const std::string one = temp.path() + "/one";
    const std::string two = temp.path() + "/two";
    temp.write("two/f.ufm", "two");
    temp.write("two/g.ufm", "two");
    temp.write("scenes/g.ufm", "scene");
    std::filesystem::create_directories(one + "/f.ufm");  // a folder is no formula file
    // Folder one is listed before two, so it is searched first.
    ScopedEnv env("LUMARIN_FORMULAS", (one + ":" + two).c_str());

    // f.ufm in one is a directory, so the search passes it and takes two's file. g.ufm sits in the
    // scene folder, which is searched before either list folder.
    EXPECT_EQ(find_formula_file("f.ufm", scenes), two + "/f.ufm");
    EXPECT_EQ(find_formula_file("g.ufm", scenes), scenes + "/g.ufm");
    EXPECT_EQ(find_formula_file("none.ufm", scenes), "");
}

TEST(FindFormulaFile, NamesMatchInAnyLetterCase) {
    TempFolder temp;
    const std::string one = temp.path() + "/one";
    const std::string two = temp.path() + "/two";
    temp.write("one/standard.ufm", "one");
    temp.write("two/Standard.UFM", "two");
    temp.write("two/lkm.ufm", "two");
    // Two spellings of one name sit in folder two. 'L' is byte 0x4C and 'l' is 0x6C, so LKM.ufm
    // sorts before lkm.ufm.
    temp.write("two/LKM.ufm", "two");
    std::filesystem::create_directories(one + "/Folder.ufm");
    ScopedEnv env("LUMARIN_FORMULAS", (one + ":" + two).c_str());

    EXPECT_EQ(find_formula_file("Standard.UFM", ""), one + "/standard.ufm");  // the first folder still wins
    EXPECT_EQ(find_formula_file("Lkm.ufm", ""), two + "/LKM.ufm");            // of two spellings, the first in byte order
    // Folder.ufm matches by letter case but is a directory, so nothing is found.
    EXPECT_EQ(find_formula_file("folder.ufm", ""), "");
}

TEST(LoadFormulaFile, QualifiesEntryNames) {
    TempFolder temp;
    // The ';' line is a header comment and not an entry. A takes the file name as its prefix,
    // other.ufm:B keeps its own qualifier, and the nameless {c} becomes "f.ufm:".
    temp.write("f.ufm", "; header\nA {a}\nother.ufm:B {b}\n{c}");
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    std::vector<FormulaEntry> entries = {{"scene", "s"}};
    EXPECT_TRUE(load_formula_file("f.ufm", temp.path(), entries));
    // A missing file returns false and appends nothing, so four entries remain: the given scene
    // entry plus three from f.ufm.
    EXPECT_FALSE(load_formula_file("missing.ufm", temp.path(), entries));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].name, "f.ufm:A");
    EXPECT_EQ(entries[2].name, "other.ufm:B");
    EXPECT_EQ(entries[3].name, "f.ufm:");
}

TEST(FindFormulaEntry, NamedFileFirstThenAnyFileExactNameFirst) {
    const std::vector<FormulaEntry> entries = {
        {"Mandel", "scene entry"},          {"emb.ufm:Mandel", "embedded"},     {"a.ufm:Julia", "a julia"},
        {"b.ufm:Mandel", "b mandel"},       {"b.ufm:Julia", "b julia"},         {"c.ufm:x:y", "colon in entry"},
        {"d.ufm:Mandelbrot(XAXIS)", "xaxis"}, {"d.ufm:Basic (OUTSIDE)", "basic"}, {"e.ufm:Set(", "no setting"},
        {"f.ufm:Spiral(XAXIS)", "f xaxis"}, {"f.ufm:Spiral", "f spiral"},   {"g.ufm:Star (YAXIS)", "g star yaxis"},
        {"h.ufm:Star", "h star"}};
    // Entries of the named file are tried first, then those of any file. An entry name without a
    // colon belongs to the scene and never matches. A name followed by a parenthesised setting
    // also matches by its bare identifier, but an exact name anywhere beats that. So "Spiral"
    // takes f.ufm:Spiral over the earlier f.ufm:Spiral(XAXIS), and "Star" takes h.ufm:Star over
    // g.ufm's. Naming g.ufm puts its Star (YAXIS) first.
    const struct {
        const char* file;
        const char* entry;
        const char* body;  // nullptr: no match
    } cases[] = {
        {"b.ufm", "Julia", "b julia"},
        {"", "Julia", "a julia"},
        {"b.ufm", "Mandel", "b mandel"},
        {"missing.ufm", "Mandel", "embedded"},  // another file's entry of that name
        {"", "Mandel", "embedded"},              // names without a colon never match here
        {"b.ufm", "", nullptr},
        {"b.ufm", "mandel", nullptr},
        {"", "x:y", "colon in entry"},
        {"", "Nope", nullptr},
        // A parenthesised setting after the identifier: found by either name.
        {"d.ufm", "Mandelbrot", "xaxis"},
        {"", "Mandelbrot", "xaxis"},
        {"d.ufm", "Mandelbrot(XAXIS)", "xaxis"},
        {"", "Basic", "basic"},
        {"missing.ufm", "Basic (OUTSIDE)", "basic"},
        {"", "Mandelbrot(", nullptr},
        {"", "XAXIS", nullptr},
        {"", "Set", nullptr},  // no closing parenthesis: no setting
        // The exact name wins over a setting, wherever it stands; the file
        // the scene names still comes first.
        {"f.ufm", "Spiral", "f spiral"},
        {"", "Spiral", "f spiral"},
        {"", "Star", "h star"},
        {"missing.ufm", "Star", "h star"},
        {"g.ufm", "Star", "g star yaxis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ":" + c.entry);
        const FormulaEntry* found = find_formula_entry(entries, c.file, c.entry);
        if (c.body == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->body, c.body);
        }
    }
}
