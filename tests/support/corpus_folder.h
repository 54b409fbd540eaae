#pragma once
// The shared corpus of published formula files (gnj-pub-ntfl.ufm,
// gnj-pub-basic.ucl) lives beside the source tree, not in it, so a clone may
// lack it. Tests that read it ask for its folder here first:
//
//     const std::string corpus = corpus_folder_or_skip();
//     if (corpus.empty()) return;
//
// The folder is LUMARIN_CORPUS when that is set, else ../shared/corpus beside
// the source tree. When it is missing the test is skipped with a message
// naming the folder, or fails when LUMARIN_REQUIRE_CORPUS=1 (as CI sets it).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/skip_or_require.h"

inline std::string corpus_folder_path() {
    const char* chosen = std::getenv("LUMARIN_CORPUS");
    if (chosen != nullptr && *chosen != '\0') return chosen;
    return LUMARIN_SOURCE_DIR "/../shared/corpus";
}

// The corpus folder, or "" once the calling test is skipped or failed.
inline std::string corpus_folder_or_skip() {
    const std::string folder = corpus_folder_path();
    if (std::filesystem::is_directory(folder)) return folder;
    skip_unless_required(
        "the formula corpus folder " + folder + " is missing (LUMARIN_CORPUS may name another folder)",
        "LUMARIN_REQUIRE_CORPUS");
    return "";
}

// The whole text of the corpus file `name` in `folder`.
inline std::string read_corpus_file(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
