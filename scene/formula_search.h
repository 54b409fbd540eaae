#pragma once
// Where the formula files of a scene are looked for, and how their entries
// are named and found once loaded.

#include <map>
#include <string>
#include <vector>

#include "scene/scene.h"

// The folder "UF_formulas" beside the running program, or empty when the
// program's folder is unknown.
std::string exe_formula_dir();

// The folder of a scene path: the text before its last '/', or "." when it
// has none.
std::string scene_folder(const std::string& scene_path);

// The paths tried for a formula file, in order: the scene folder, each folder
// of $LUMARIN_FORMULAS (split at ':'), the program's UF_formulas folder, and
// "UF_formulas/" relative to the working directory.
std::vector<std::string> formula_candidates(const std::string& file, const std::string& folder);

// The first candidate that is a readable file, or empty; where a candidate's
// folder holds the file only under another letter case, that spelling is
// taken. Folders are passed over; a device or a FIFO is not, so that reading
// it is refused by name.
std::string find_formula_file(const std::string& file, const std::string& folder);

// Appends the entries of a formula file to `entries`, each named
// "<file>:<entry>". Appends nothing and returns false when the file is not
// found. Throws std::runtime_error for a file that read_text_file or
// split_entries refuses.
bool load_formula_file(const std::string& file, const std::string& folder, std::vector<FormulaEntry>& entries);

// The entries of one load by the names a scene may ask for them under, each
// with the position of the first entry that has it. An entry's file is the
// text of its name before the first colon and its own name the rest; a name
// without a colon is the scene's own and never asked for. An own name that
// ends in a parenthesised setting, "<entry>(XAXIS)" or "<entry> (XAXIS)",
// answers to its bare identifier as well.
struct EntryIndex {
    std::map<std::string, size_t> by_name;             // "<file>:<own name>"
    std::map<std::string, size_t> by_file_identifier;  // "<file>:<identifier>"
    std::map<std::string, size_t> by_own_name;
    std::map<std::string, size_t> by_identifier;
};
EntryIndex index_entries(const std::vector<FormulaEntry>& entries);

// The entry "<file>:<entry>", else the first entry of any file named
// "...:<entry>"; nullptr when there is none or `entry` is empty. In each step
// an entry that answers through a setting is taken only when none has the
// bare name itself. Each lookup takes logarithmic time in an index built once
// for the entries (the second form builds one for the single lookup).
const FormulaEntry* find_formula_entry(const std::vector<FormulaEntry>& entries, const EntryIndex& index,
                                       const std::string& file, const std::string& entry);
const FormulaEntry* find_formula_entry(const std::vector<FormulaEntry>& entries, const std::string& file,
                                       const std::string& entry);
