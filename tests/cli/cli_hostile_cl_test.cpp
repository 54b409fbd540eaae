// lumarin-cli with formulas too long or too deep for the OpenCL compiler, or
// that would make a render never end: the translator refuses them with a clear
// message after the device is chosen, within bounded time and memory, and what
// passes its limits builds on the large stack instead of overflowing the
// compiler's.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/test_device.h"

namespace {

class CliHostileBuild : public ::testing::Test {
protected:
    void SetUp() override { device = test_device_or_skip(); }

    // A 64 x 48 scene of `layers` layers whose formula has `loop` as its loop
    // section and `init` as its init section.
    std::string write_scene(const std::string& name, const std::string& loop, const std::string& init = "",
                            int layers = 1) {
        folder.write(name + ".ufm",
                     "F {\ninit:\n" + init + "  z = #pixel\nloop:\n" + loop + "bailout:\n  |z| < 4\n}\n");
        std::string scene = "S {\nfractal:\n  width=64 height=48\n";
        for (int i = 0; i < layers; ++i) {
            scene += "layer:\nmapping:\n  center=0/0 magn=1\nformula:\n  maxiter=5 filename=\"" + name +
                     ".ufm\" entry=\"F\"\n";
        }
        return folder.write(name + ".upr", scene + "}\n");
    }

    CliRun render(const std::string& scene) {
        return run_lumarin_cli({"-device", device, scene, folder.file("out.png")}, folder.path());
    }

    std::string report_before_build(const std::string& scene, int layers = 1) const {
        return "Parsing " + scene + " ...\nImage: 64x48  layers: " + std::to_string(layers) +
               "  samples: 1\nUsing device: " + device + "\n";
    }

    // The largest resident set of a refused scene, in kilobytes: PoCL's own
    // share, the formula text and the sanitizer's.
    static constexpr long memory_bound_kb = 1024 * 1024;

    TempFolder folder;
    std::string device;
};

// An "elseif" chain as long as a section may be: the compiler recurses once
// per link, deeper than a default stack allows.
std::string elseif_chain(int statements) {
    std::string loop = "  if |z| < 0\n";
    for (int i = 0; i < statements - 3; ++i) loop += "  elseif |z| < " + std::to_string(i) + "\n";
    return loop + "  z = z * z\n  endif\n";
}

// `terms` copies of sixteen nested sqr of 1: 2^16 copies of 1, about 700 KiB
// of program text per copy, below the limit of one expression.
std::string nested_sqr_terms(int terms) {
    std::string term = "1";
    for (int i = 0; i < 16; ++i) term = "sqr(" + term + ")";
    std::string sum = term;
    for (int i = 1; i < terms; ++i) sum += " + " + term;
    return sum;
}

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

// `functions` user functions f0, f1, ... that run a loop of two passes, and
// `calls` statements that call them in turn.
std::string looping_functions(int functions) {
    std::string text;
    for (int k = 0; k < functions; ++k) {
        text += "  func f" + std::to_string(k) +
                "(complex x)\n  int i = 0\n  while i < 2\n  x = x * 0.5 + 0.1\n  i = i + 1\n  endwhile\n"
                "  return x\n  endfunc\n";
    }
    return text;
}

// A formula entry with a full init and loop section (250 statements each),
// `loops` of the loop section's statements spent on guarded loops of five
// statements, the others plain assignments of 25 bytes of program text.
std::string full_sections_entry(const std::string& name, int loops) {
    const std::string assignment = "  z = z*0.5 + #pixel\n";
    const std::string loop = "  i = 0\n  while i < 2\n  z = z*0.5 + 0.1\n  i = i + 1\n  endwhile\n";
    return name + " {\ninit:\n  z = #pixel\n  int i = 0\n" + repeated(assignment, 248) + "loop:\n" +
           repeated(loop, loops) + repeated(assignment, 250 - 5 * loops) + "bailout:\n  |z| < 4\n}\n";
}

std::string call_sites(int functions, int calls) {
    std::string text;
    for (int i = 0; i < calls; ++i) text += "  z = f" + std::to_string(i % functions) + "(z)\n";
    return text;
}

TEST_F(CliHostileBuild, RefusesWhatGoesBeyondTheTranslatorsLimits) {
    std::string terms = "z = z";
    for (int i = 1; i < 20000; ++i) terms += " + z";
    std::string doubling = "#pixel";
    for (int i = 0; i < 40; ++i) doubling = "sqr(real(" + doubling + "))";
    std::string function_chain;  // f0 calls f1 calls ... f19999
    for (int i = 0; i < 20000; ++i) {
        function_chain += "  func f" + std::to_string(i) + "(complex x)\n  return " +
                          (i + 1 < 20000 ? "f" + std::to_string(i + 1) + "(x) + 1" : std::string("x")) +
                          "\n  endfunc\n";
    }
    const std::string refused = "Error: Layer 1: formula \"F\": ";
    const struct {
        const char* what;
        std::string loop;
        std::string init;
        int layers;
        std::string err;
    } cases[] = {
        {"a line of 20000 terms", "  " + terms + "\n", "", 1,
         refused + "expression of more than 10000 tokens: " + terms.substr(0, 60) + "...\n"},
        {"too many statements", elseif_chain(251), "", 1, refused + "section of more than 250 statements\n"},
        {"3000 statements of nested sqr", repeated("  x = " + nested_sqr_terms(1) + "\n", 3000), "", 1,
         refused + "section of more than 250 statements\n"},
        {"doubling operands", "  z = " + doubling + "\n", "", 1,
         refused + "expression translates to more than 1 MiB of program text\n"},
        {"nested sqr as terms of one statement", "  x = " + nested_sqr_terms(100) + "\n", "", 1,
         refused + "expression translates to more than 1 MiB of program text\n"},
        {"a statement of nested sqr", "  x = " + nested_sqr_terms(1) + "\n", "", 1,
         refused + "the scene's formulas come to more than 256 KiB of program text\n"},
        // 251 statements in each layer, with the init line of write_scene.
        {"40 layers of full sections", repeated("  z = z*z\n", 250), "", 40,
         "Error: Layer 40: formula \"F\": the scene's formulas come to more than 10000 statements\n"},
        {"300 loops", repeated("  while |z| < 0\n  endwhile\n", 100), "", 3,
         "Error: Layer 3: formula \"F\": the scene's formulas come to more than 256 loops\n"},
        {"a chain of 20000 user functions", "  z = z\n", function_chain, 1,
         refused + "more than 256 user functions\n"},
        {"deep nesting", "  z = " + std::string(4000, '(') + "z" + std::string(4000, ')') + "\n", "", 1,
         refused + "an expression nested deeper than 100 levels\n"},
        {"deeply nested blocks", repeated("  if |z| < 9\n", 100) + repeated("  endif\n", 100), "", 1,
         refused + "blocks nested deeper than 64 levels\n"},
        // Ways to a render that never ends.
        {"until closing an if", "  z = z\n", "  if 1\n  if 1\n  until 0\n  if 1\n  endif\n", 1,
         refused + "\"until\" inside an open \"if\", which it cannot close\n"},
        {"endwhile without while", "  endwhile\n", "", 1, refused + "\"endwhile\" without an open \"while\"\n"},
        {"repeat left open", "  z = z\n", "  repeat\n", 1, refused + "\"repeat\" without its \"until\"\n"},
        {"quoted loop guard", "  while 1\n  \"_wg0\" = 0\n  endwhile\n", "", 1,
         refused + "the quoted text \"_wg0\" where a value belongs\n"},
        {"call past the recursion check", "  z = z\n", "  func g(complex x)\n  return g$(x)\n  endfunc\n", 1,
         refused + "\"g$\" is not a name the formula language knows\n"},
        {"iteration count reset in the loop", "  #numiter = 0\n  z = z\n", "", 1,
         refused + "assignment to \"#numiter\", which is read-only\n"},
        {"iteration count set in init", "  z = z\n", "  #numiter = -2000000000\n", 1,
         refused + "assignment to \"#numiter\", which is read-only\n"},
        {"iteration limit", "  #maxiter = 1000000000\n", "", 1,
         refused + "assignment to \"#maxiter\", which is read-only\n"},
        {"pixel outside a transform", "  #pixel = z\n", "", 1, refused + "assignment to \"#pixel\", which is read-only\n"},
        // Each call builds a copy of the function's loop: 1,800 of them in
        // each of three layers, a program that takes minutes to build.
        {"1800 call sites of looping functions", call_sites(85, 900), looping_functions(85) + call_sites(85, 900), 3,
         refused + "section of more than 250 statements\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scene = write_scene("refused", c.loop, c.init, c.layers);
        const CliRun run = render(scene);
        EXPECT_EQ(run.out, report_before_build(scene, c.layers));
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_LT(run.peak_memory_kb, memory_bound_kb);
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.png")));
    }
}

// The largest scene within the limits: 20 layers of two full sections, the
// scene's 10000 statements, 16 layers of 13 loops and 4 of 12, the scene's
// 256 loops, and nearly all of its 256 KiB of program text. It builds and renders;
// one layer or one loop more is refused before the build.
TEST_F(CliHostileBuild, BuildsTheLargestSceneAllowed) {
    folder.write("full.ufm", full_sections_entry("F13", 13) + full_sections_entry("F12", 12) +
                                 "F1 {\ninit:\n  z = #pixel\nloop:\nbailout:\n  |z| < 4\n}\n");
    const auto write_layers = [&](const std::vector<std::string>& entries) {
        std::string scene = "S {\nfractal:\n  width=64 height=48\n";
        for (const std::string& entry : entries) {
            scene += "layer:\nmapping:\n  center=0/0 magn=1\nformula:\n  maxiter=100 filename=\"full.ufm\" entry=\"" +
                     entry + "\"\n";
        }
        return folder.write("full.upr", scene + "}\n");
    };
    std::vector<std::string> largest(16, "F13");
    largest.resize(20, "F12");

    const CliRun run = render(write_layers(largest));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("Saved " + folder.file("out.png")), std::string::npos) << run.out;
    std::filesystem::remove(folder.file("out.png"));

    std::vector<std::string> one_layer_more = largest;
    one_layer_more.push_back("F1");
    std::vector<std::string> one_loop_more = largest;
    one_loop_more[16] = "F13";
    const struct {
        std::vector<std::string> entries;
        std::string err;
    } beyond[] = {
        {one_layer_more, "Error: Layer 21: formula \"F1\": the scene's formulas come to more than 10000 statements\n"},
        {one_loop_more, "Error: Layer 20: formula \"F12\": the scene's formulas come to more than 256 loops\n"},
    };
    for (const auto& c : beyond) {
        SCOPED_TRACE(c.err);
        const CliRun refused = render(write_layers(c.entries));
        EXPECT_EQ(refused.err, c.err);
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.png")));
    }
}

TEST_F(CliHostileBuild, BuildsTheLongestSectionAllowed) {
    const std::string scene = write_scene("longest", elseif_chain(250));
    const CliRun run = render(scene);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("Saved " + folder.file("out.png")), std::string::npos) << run.out;
}

}  // namespace
