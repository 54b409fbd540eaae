#include "scene/formula_search.h"

#include <cstdlib>
#include <filesystem>
#include <map>

#include "scene/entry_split.h"
#include "scene/program_folder.h"
#include "scene/string_utils.h"
#include "scene/text_file.h"

namespace {

// A folder opens like a file on Linux but reads as nothing; it is no
// candidate. A device or a FIFO is: reading it then fails with a clear message
// instead of the search passing over it in silence.
bool can_open(const std::string& path) {
    const FileKind kind = file_kind(path);
    return kind == FileKind::Regular || kind == FileKind::Other;
}

// Scenes are written on systems whose file names ignore letter case: a scene
// naming "Standard.ufm" means the file "standard.ufm" too. Of several
// spellings in one folder the first in byte order is taken, so the choice
// does not depend on the order in which the folder lists them.
std::string same_name_in_any_case(const std::string& candidate) {
    const std::filesystem::path path(candidate);
    const std::string wanted = to_lower(path.filename().string());
    std::string found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(path.parent_path(), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (to_lower(name) != wanted || !can_open(it->path().string())) continue;
        if (found.empty() || it->path().string() < found) found = it->path().string();
    }
    return found;
}

// The identifier of an own name that ends in a parenthesised setting
// ("Mandelbrot(XAXIS)", "Basic (OUTSIDE)" give "Mandelbrot", "Basic"), or
// empty.
std::string identifier_before_setting(const std::string& own_name) {
    if (own_name.empty() || own_name.back() != ')') return std::string();
    const size_t open = own_name.find('(');
    return open == std::string::npos ? std::string() : trim(own_name.substr(0, open));
}

const FormulaEntry* entry_at(const std::vector<FormulaEntry>& entries, const std::map<std::string, size_t>& names,
                             const std::string& name) {
    const auto found = names.find(name);
    return found == names.end() ? nullptr : &entries[found->second];
}

}  // namespace

std::string exe_formula_dir() {
    const std::string folder = program_folder();
    if (folder.empty()) return std::string();
    return (std::filesystem::path(folder) / "UF_formulas").string();
}

std::string scene_folder(const std::string& scene_path) {
    const size_t slash = scene_path.rfind('/');
    return slash == std::string::npos ? std::string(".") : scene_path.substr(0, slash);
}

std::vector<std::string> formula_candidates(const std::string& file, const std::string& folder) {
    std::vector<std::string> candidates;
    if (!folder.empty()) candidates.push_back(folder + "/" + file);

    // Every part counts, empty ones too ("a::b" has three); a trailing ':' adds none.
    if (const char* list = std::getenv("LUMARIN_FORMULAS")) {
        const std::string value = list;
        size_t start = 0;
        while (start < value.size()) {
            size_t colon = value.find(':', start);
            if (colon == std::string::npos) colon = value.size();
            candidates.push_back(value.substr(start, colon - start) + "/" + file);
            start = colon + 1;
        }
    }

    const std::string exe_dir = exe_formula_dir();
    if (!exe_dir.empty()) candidates.push_back(exe_dir + "/" + file);
    candidates.push_back("UF_formulas/" + file);
    return candidates;
}

std::string find_formula_file(const std::string& file, const std::string& folder) {
    for (const std::string& candidate : formula_candidates(file, folder)) {
        if (can_open(candidate)) return candidate;
        const std::string other_case = same_name_in_any_case(candidate);
        if (!other_case.empty()) return other_case;
    }
    return std::string();
}

bool load_formula_file(const std::string& file, const std::string& folder, std::vector<FormulaEntry>& entries) {
    const std::string path = find_formula_file(file, folder);
    if (path.empty()) return false;
    std::string text;
    if (!read_text_file(path, text)) return false;
    for (FormulaEntry& entry : split_entries(text)) {
        if (entry.name.find(':') == std::string::npos) entry.name = file + ":" + entry.name;
        entries.push_back(std::move(entry));
    }
    return true;
}

EntryIndex index_entries(const std::vector<FormulaEntry>& entries) {
    EntryIndex index;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        const size_t colon = name.find(':');
        if (colon == std::string::npos) continue;
        const std::string own_name = name.substr(colon + 1);
        index.by_name.emplace(name, i);
        index.by_own_name.emplace(own_name, i);
        const std::string identifier = identifier_before_setting(own_name);
        if (identifier.empty()) continue;
        index.by_file_identifier.emplace(name.substr(0, colon + 1) + identifier, i);
        index.by_identifier.emplace(identifier, i);
    }
    return index;
}

const FormulaEntry* find_formula_entry(const std::vector<FormulaEntry>& entries, const EntryIndex& index,
                                       const std::string& file, const std::string& entry) {
    if (entry.empty()) return nullptr;
    // The file the scene names before any other; in each step the exact name
    // before one that answers through a setting.
    const FormulaEntry* found = nullptr;
    if (!file.empty()) {
        found = entry_at(entries, index.by_name, file + ":" + entry);
        if (!found) found = entry_at(entries, index.by_file_identifier, file + ":" + entry);
    }
    if (!found) found = entry_at(entries, index.by_own_name, entry);
    if (!found) found = entry_at(entries, index.by_identifier, entry);
    return found;
}

const FormulaEntry* find_formula_entry(const std::vector<FormulaEntry>& entries, const std::string& file,
                                       const std::string& entry) {
    return find_formula_entry(entries, index_entries(entries), file, entry);
}
