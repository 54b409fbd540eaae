// Bounded, deterministic fuzzing of the whole way from files to program text:
// mutated copies of the example scenes, their formula files and the real
// formula files of the shared corpus go through load_scene and
// compose_kernel_source. Every input loads and composes, or is refused with an
// exception; nothing crashes, hangs or reads out of bounds (the sanitizer build
// runs this too).

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/kernel_composer.h"
#include "scene/load_scene.h"
#include "tests/scene/temp_folder.h"
#include "tests/support/corpus_folder.h"

namespace {

std::string read_source_file(const std::string& path) {
    std::ifstream in(std::string(LUMARIN_SOURCE_DIR "/") + path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << path;
    return text.str();
}

struct NamedText {
    std::string name;  // file name beside the scene
    std::string text;
};

// A scene naming the corpus formulas, with parameters that choose branches
// of their static conditions.
const char* const corpus_scene =
    "Corpus {\nfractal:\n  width=40 height=30\nlayer:\nmapping:\n  center=0/0 magn=1 angle=30\n"
    "formula:\n  maxiter=20 filename=\"gnj-pub-ntfl.ufm\" entry=\"ntfl-trad-canonical-zpowerk\" p_method=ntfl-B "
    "p_power=3 p_bailout=100\n"
    "outside:\n  transfer=linear filename=\"gnj-pub-basic.ucl\" entry=\"gnj-angle-basic-01\" f_transform=sqr "
    "f_trans=log\n"
    "gradient:\n  index=0 color=255 index=200 color=65280\n}\n";

class Mutator {
public:
    explicit Mutator(uint32_t seed) : random_(seed) {}

    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    // `text` with one to six edits: bytes, whole lines, numbers made extreme,
    // or a line taken from `other`.
    std::string mutate(std::string text, const std::string& other) {
        const size_t edits = 1 + below(6);
        for (size_t e = 0; e < edits; ++e) {
            const size_t at = below(text.size() + 1);
            switch (below(7)) {
                case 0:
                    if (at < text.size()) text[at] = special();
                    break;
                case 1:
                    text.insert(at, 1, special());
                    break;
                case 2:
                    text.erase(at, 1 + below(24));
                    break;
                case 3:
                    text.insert(line_start(text, below(text.size() + 1)), line_at(text, at));
                    break;
                case 4: {
                    const std::string line = line_at(text, at);
                    text.erase(line_start(text, at), line.size());
                    break;
                }
                case 5:
                    replace_number(text, at);
                    break;
                default:
                    text.insert(line_start(text, at), line_at(other, below(other.size() + 1)));
            }
        }
        return text;
    }

private:
    char special() {
        static const char specials[] = "{}:=\"\n;\\()!&|@#/,^-+*0123456789.eEiz \t\r\x01\xff";
        return below(2) == 0 ? specials[below(sizeof specials - 1)] : static_cast<char>(below(256));
    }

    static size_t line_start(const std::string& text, size_t at) {
        if (at == 0 || text.empty()) return 0;
        const size_t newline = text.rfind('\n', std::min(at, text.size()) - 1);
        return newline == std::string::npos ? 0 : newline + 1;
    }

    // The whole line around `at`, line feed included.
    static std::string line_at(const std::string& text, size_t at) {
        const size_t start = line_start(text, at);
        const size_t end = text.find('\n', start);
        return end == std::string::npos ? text.substr(start) + "\n" : text.substr(start, end + 1 - start);
    }

    void replace_number(std::string& text, size_t at) {
        static const char* const values[] = {"nan", "-inf", "1e308", "0", "-1", "4294967296", "1e-300", "99999"};
        const size_t digit = text.find_first_of("0123456789", at);
        if (digit == std::string::npos) return;
        const size_t end = text.find_first_not_of("0123456789.eE-+", digit);
        text.replace(digit, (end == std::string::npos ? text.size() : end) - digit, values[below(8)]);
    }

    std::mt19937 random_;
};

TEST(SceneFuzz, MutatedRealFilesLoadAndComposeOrFailCleanly) {
    const std::string corpus = corpus_folder_or_skip();
    if (corpus.empty()) return;
    const std::vector<NamedText> scenes = {
        {"mandelbrot.upr", read_source_file("examples/mandelbrot.upr")},
        {"julia.upr", read_source_file("examples/julia.upr")},
        {"newton.upr", read_source_file("examples/newton.upr")},
        {"layers.upr", read_source_file("examples/layers.upr")},
        {"inversion.upr", read_source_file("examples/inversion.upr")},
        {"corpus.upr", corpus_scene},
    };
    const std::vector<NamedText> formulas = {
        {"lumarin.ufm", read_source_file("examples/lumarin.ufm")},
        {"lumarin.ucl", read_source_file("examples/lumarin.ucl")},
        {"lumarin.uxf", read_source_file("examples/lumarin.uxf")},
        {"gnj-pub-ntfl.ufm", read_corpus_file(corpus, "gnj-pub-ntfl.ufm")},
        {"gnj-pub-basic.ucl", read_corpus_file(corpus, "gnj-pub-basic.ucl")},
    };
    TempFolder temp;
    ScopedEnv no_formula_folders("LUMARIN_FORMULAS", nullptr);

    // The unmutated files load and compose.
    for (const NamedText& formula : formulas) temp.write(formula.name, formula.text);
    for (const NamedText& scene : scenes) {
        SCOPED_TRACE(scene.name);
        EXPECT_FALSE(compose_kernel_source(load_scene(temp.write(scene.name, scene.text))).empty());
    }

    Mutator mutator(20261212);
    int composed = 0;
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        const NamedText& scene = scenes[mutator.below(scenes.size())];
        const NamedText& formula = formulas[mutator.below(formulas.size())];
        const std::string& other = formulas[mutator.below(formulas.size())].text;
        for (const NamedText& f : formulas) temp.write(f.name, f.text);
        temp.write(formula.name, mutator.mutate(formula.text, other));
        const std::string path = temp.write("fuzz.upr", mutator.mutate(scene.text, other));
        try {
            const Scene loaded = load_scene(path);
            if (loaded.layers.empty()) continue;
            EXPECT_FALSE(compose_kernel_source(loaded).empty());
            ++composed;
        } catch (const std::exception&) {
            ++refused;
        }
    }
    // Most mutations keep a scene usable; some must be refused.
    EXPECT_GT(composed, 150);
    EXPECT_GT(refused, 0);
}

}  // namespace
