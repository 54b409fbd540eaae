// lumarin-cli refusing hostile scene and formula files before any device work:
// each case ends with its clear message and exit code 1, without hanging and
// within bounded memory. Runs under AddressSanitizer in the sanitizer build.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/scene/compressed_block.h"

namespace {

// A one-layer scene naming the formula `entry` of `file`, with `extra` lines
// added to its parameter entry.
std::string scene_text(const std::string& file, const std::string& entry, const std::string& extra = "") {
    return "S {\nfractal:\n  width=64 height=48\nlayer:\nmapping:\n  center=0/0 magn=1\nformula:\n  maxiter=5 "
           "filename=\"" + file + "\" entry=\"" + entry + "\"\n" + extra + "}\n";
}

const char* const recursive_formulas =
    "Direct {\ninit:\n  func f(complex x)\n    return f(x) + 1\n  endfunc\n  z = f(#pixel)\n"
    "loop:\n  z = z\nbailout:\n  |z| < 4\n}\n"
    "Mutual {\ninit:\n  func even(complex x)\n    return odd(x - 1)\n  endfunc\n"
    "  func odd(complex x)\n    return even(x - 1)\n  endfunc\n  z = even(#pixel)\n"
    "loop:\n  z = z\nbailout:\n  |z| < 4\n}\n";

const std::string recursion_rule = " (a user function may not call itself, directly or through others)";

struct HostileCase {
    const char* what;
    std::string scene;  // path given to the program
    std::string err;    // the whole standard error
};

class CliHostile : public ::testing::Test {
protected:
    // The largest resident set that a refused file may take, in kilobytes:
    // the largest files unpack to 256 MiB, and the sanitizer adds its own.
    static constexpr long memory_bound_kb = 1536 * 1024;

    void expect_refused(const HostileCase& c) {
        SCOPED_TRACE(c.what);
        const CliRun run = run_lumarin_cli({c.scene, folder.file("out.png")}, folder.path());
        EXPECT_EQ(run.out, "Parsing " + c.scene + " ...\n");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_LT(run.peak_memory_kb, memory_bound_kb);
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.png")));
    }

    TempFolder folder;
};

TEST_F(CliHostile, RecursionAndMappingValues) {
    folder.write("rec.ufm", recursive_formulas);
    folder.write("disc.ufm", "Disc {\ninit:\n  z = #pixel\nloop:\n  z = z\nbailout:\n  |z| < 1\n}\n");
    const auto mapped = [&](const std::string& name, const std::string& mapping) {
        return folder.write(name, "S {\nlayer:\nmapping:\n  " + mapping +
                                      "\nformula:\n  filename=\"disc.ufm\" entry=\"Disc\"\n}\n");
    };
    const std::vector<HostileCase> cases = {
        {"direct recursion", folder.write("direct.upr", scene_text("rec.ufm", "Direct")),
         "Error: formula 'rec.ufm:Direct' (layer 1/1) has recursive user functions: f -> f" + recursion_rule + "\n"},
        {"mutual recursion", folder.write("mutual.upr", scene_text("rec.ufm", "Mutual")),
         "Error: formula 'rec.ufm:Mutual' (layer 1/1) has recursive user functions: even -> odd -> even" +
             recursion_rule + "\n"},
        {"nan center", mapped("center.upr", "center=nan/0 magn=1"),
         "Error: invalid center nan (layer 1/1; must be finite numbers)\n"},
        {"angle overflowing radians", mapped("angle.upr", "angle=1e308"),
         "Error: invalid angle 1e+308 (layer 1/1; must be a finite number of degrees)\n"},
        {"infinite stretch", mapped("stretch.upr", "stretch=-inf"),
         "Error: invalid stretch -inf (layer 1/1; must be a finite number other than 0)\n"},
        {"nan density",
         folder.write("density.upr", scene_text("disc.ufm", "Disc", "outside:\n  density=nan\n")),
         "Error: invalid density nan (layer 1/1; must be a finite number)\n"},
    };
    for (const HostileCase& c : cases) expect_refused(c);
}

// Devices and FIFOs are refused at once instead of being read forever or
// waited on; files beyond the size limit are refused before they are read.
TEST_F(CliHostile, FilesThatAreNotRegularOrTooLarge) {
    const std::string fifo = folder.file("pipe.ufm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string scene_fifo = folder.file("pipe.upr");
    ASSERT_EQ(mkfifo(scene_fifo.c_str(), 0600), 0);
    // Sparse files: no disk space is taken.
    const std::string big_formula = folder.write("big.ufm", "");
    std::filesystem::resize_file(big_formula, (64 << 20) + 1);
    const std::string big_scene = folder.write("big.upr", "");
    std::filesystem::resize_file(big_scene, (64 << 20) + 1);
    // Climbing past the root stays at the root.
    std::string zero_path;
    for (int i = 0; i < 40; ++i) zero_path += "../";
    zero_path += "dev/zero";

    const std::vector<HostileCase> cases = {
        {"formula file that is a device", folder.write("zero.upr", scene_text(zero_path, "Z")),
         "Error: " + folder.path() + "/" + zero_path + " is not a regular file\n"},
        {"scene file that is a device", "/dev/zero", "Error: /dev/zero is not a regular file\n"},
        {"formula file that is a FIFO", folder.write("fifo.upr", scene_text("pipe.ufm", "P")),
         "Error: " + fifo + " is not a regular file\n"},
        {"scene file that is a FIFO", scene_fifo, "Error: " + scene_fifo + " is not a regular file\n"},
        {"formula file too large", folder.write("large.upr", scene_text("big.ufm", "B")),
         "Error: " + big_formula + " is larger than the limit of 64 MiB\n"},
        {"scene file too large", big_scene, "Error: " + big_scene + " is larger than the limit of 64 MiB\n"},
    };
    for (const HostileCase& c : cases) expect_refused(c);
}

// Small files that unpack or expand to far more than they hold.
TEST_F(CliHostile, BombsStayWithinBoundedMemory) {
    // Three entries of 100 MiB each: every one is below the limit of one
    // block, together they pass the limit of one file.
    const std::string hundred_mib = compressed_body(zlib_compress_repeated('\n', 100));
    const std::string bomb = folder.write("bomb.upr", "A {" + hundred_mib + "}\nB {" + hundred_mib + "}\nC {" +
                                                          hundred_mib + "}\n");
    // 64 MiB of line feeds, in a parameter entry and in a formula, would be
    // gigabytes of empty line strings if they were cut all at once.
    const std::string newlines = compressed_body(zlib_compress_repeated('\n', 64));
    folder.write("lines.ufm", "Lines {" + newlines + "}\n");
    const std::string lines = folder.write(
        "lines.upr", "S {\nlayer:\nformula:\n  filename=\"lines.ufm\" entry=\"Lines\"\n}\nT {" + newlines + "}\n");
    std::string layers = "S {\n";
    for (int i = 0; i < 20000; ++i) layers += "layer:\n";
    const std::string many_layers = folder.write("layers.upr", layers + "}\n");

    const std::vector<HostileCase> cases = {
        {"multi-entry compression bomb", bomb, "Error: the entries of one file unpack to more than 268435456 bytes\n"},
        {"newline bomb", lines,
         "Error: formula entry 'lines.ufm:Lines' not found (layer 1/1). Searched scene dir '" + folder.path() +
             "', $LUMARIN_FORMULAS, exe-adjacent UF_formulas/, and ./UF_formulas/. Use the GUI's File -> Download "
             "UF formulas to fetch the database.\n"},
        {"too many layers", many_layers, "Error: scene has more than 256 layers\n"},
    };
    for (const HostileCase& c : cases) expect_refused(c);
}

// Formula text that reads far more than the scene holds, or that would lose
// a line unseen.
TEST_F(CliHostile, FormulaTextReadWithinTheSceneBudget) {
    // 100 MiB behind the sections, read once for each layer's own value.
    const std::string fractal = "init:\n  z = 0\nloop:\n  z = z*z + #pixel\nbailout:\n  |z| < @bailout\n";
    folder.write("big.ufm", "Big {" + compressed_body(zlib_compress_repeated(';', 100, fractal)) + "}\n");
    std::string layers;
    for (int i = 1; i <= 256; ++i) {
        layers += "layer:\nformula:\n  filename=\"big.ufm\" entry=\"Big\" p_bailout=" + std::to_string(i) + "\n";
    }
    // One line of 17 MiB continues the line before it.
    folder.write("join.ufm", "Join {" + compressed_body(zlib_compress_repeated('x', 17, "init:\n  z = \\\n")) + "}\n");
    folder.write("lone.ufm", "Lone {\ninit:\n  z = 0\n  endif\n  endif\nloop:\n  z = z*z\nbailout:\n  |z| < 4\n}\n");

    const std::vector<HostileCase> cases = {
        {"packed entry read for 256 values", folder.write("values.upr", "S {\n" + layers + "}\n"),
         "Error: the scene and its formula files unpack to more than 512 MiB\n"},
        {"continued lines past the limit", folder.write("join.upr", scene_text("join.ufm", "Join")),
         "Error: fractal formula 'join.ufm:Join' (layer 1/1): lines continued with '\\' join to more than 16 MiB\n"},
        {"lone endif lines", folder.write("lone.upr", scene_text("lone.ufm", "Lone")),
         "Error: fractal formula 'lone.ufm:Lone' (layer 1/1): \"endif\" without an open \"if\"\n"},
    };
    for (const HostileCase& c : cases) expect_refused(c);
}

}  // namespace
