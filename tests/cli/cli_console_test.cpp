// lumarin-cli's console behaviour before any OpenCL call: usage, option errors
// and scene failures, each checked on exact standard output, standard error and
// exit code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace {

// Everything after the program name in the usage line, ending in a line feed.
const std::string usage_tail =
    " [-v] [-unlimited] [-double] [-sl N] [-spp N] [-tile N] [-device NAME] [-list-devices] "
    "<input.upr> [output.png]\n";

// The program name as the process received it, with what a terminal would act
// on escaped.
TEST(CliConsole, UsageWithoutPositionalArgument) {
    TempFolder folder;
    struct Case {
        std::vector<std::string> argv;
        std::string shown;  // the program name in the usage line
    };
    // A bare name, all options with values but no input, valid UTF-8 kept as it is, and a name
    // with ESC, BEL, CR and a lone 0x9B, each escaped while the line feed stays.
    const Case cases[] = {
        {{"lumarin-cli"}, "lumarin-cli"},
        {{"./bin/lumarin cli", "-v", "-unlimited", "-double", "-sl", "2", "-spp", "1", "-tile", "5"},
         "./bin/lumarin cli"},
        {{"/odd/\xC3\xA9name", "-device", "x"}, "/odd/\xC3\xA9name"},
        {{"/odd/\x1b]0;title\x07\x1b[2Jcli\r\n\x9b"}, "/odd/\\x1b]0;title\\x07\\x1b[2Jcli\\x0d\n\\x9b"},
    };
    for (const Case& c : cases) {
        // run_cli_program takes the whole argv, its first element included, so these cases choose
        // the program name the usage line shows.
        const CliRun run = run_cli_program(c.argv, folder.path());
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Usage: " + c.shown + usage_tail);
        // Whatever the program name holds, first_control_byte is expected to find nothing in
        // standard error.
        EXPECT_EQ(first_control_byte(run.err), "");
        EXPECT_EQ(run.exit_code, 1);
    }
}

TEST(CliConsole, OptionErrors) {
    TempFolder folder;
    // This file is never written: each error is expected before any input is opened, since no
    // "Parsing" line appears.
    const std::string scene = folder.file("missing.upr");
    struct ErrorCase {
        std::vector<std::string> args;
        std::string err;
    };
    // The first three messages are the what() texts of the std::invalid_argument and
    // std::out_of_range that the integer conversion throws; 99999999999 exceeds the 32-bit range.
    const std::vector<ErrorCase> cases = {
        {{"-sl", "x", scene}, "Error: invalid stoi argument\n"},
        {{scene, "-spp", "-"}, "Error: invalid stoi argument\n"},
        {{"-tile", "99999999999", scene}, "Error: stoi argument out of range\n"},
        // ranges: 2^N must fit the 32-bit sample, pass and tile counts
        {{"-sl", "-1", scene}, "Error: -sl -1 is out of range (allowed: 0 to 30)\n"},
        {{"-sl", "31", scene}, "Error: -sl 31 is out of range (allowed: 0 to 30)\n"},
        {{"-spp", "31", scene},
         "Error: -spp 31 is out of range (allowed: 0 to 30, or negative for automatic)\n"},
        {{scene, "-tile", "40"},
         "Error: -tile 40 is out of range (allowed: 0 to 30, or negative for automatic)\n"},
        // the last occurrence counts, also for the range check
        {{"-sl", "3", "-sl", "99", scene}, "Error: -sl 99 is out of range (allowed: 0 to 30)\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliRun run = run_lumarin_cli(c.args, folder.path());
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_code, 1);
    }
}

// The first argument that is not a known option is the input, and the program stops at "cannot
// open" in every case.
TEST(CliConsole, PositionalArgumentsChooseTheInput) {
    TempFolder folder;
    struct InputCase {
        std::vector<std::string> args;
        std::string input;
    };
    // "-sl" as last argument has no value to take and so becomes the input; positionals after the
    // output are ignored.
    const std::vector<InputCase> cases = {
        {{"nothing.upr"}, "nothing.upr"},
        {{"-sl"}, "-sl"},                     // a value option as the last argument
        {{"-v", "-device"}, "-device"},
        {{"-x", "nothing.upr"}, "-x"},        // an unknown option is positional
        {{"-sl", "2", "first.upr", "second.png", "third"}, "first.upr"},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliRun run = run_lumarin_cli(c.args, folder.path());
        EXPECT_EQ(run.out, "Parsing " + c.input + " ...\n");
        EXPECT_EQ(run.err, "Error: cannot open " + c.input + "\n");
        EXPECT_EQ(run.exit_code, 1);
    }
}

TEST(CliConsole, SceneFailures) {
    TempFolder folder;
    // An entry with only a "fractal" section gives no layer, just like text with no entry at all.
    const std::string no_layers = folder.write("empty.upr", "Empty {\nfractal:\n  width=64 height=48\n}\n");
    const std::string no_entry = folder.write("plain.upr", "no entries at all\n");
    // The layer and its maxiter parse first; then width=x throws the conversion error.
    const std::string bad_number =
        folder.write("bad.upr", "Bad {\nfractal:\n  width=x\nlayer:\nformula:\n  maxiter=5\n}\n");
    // The missing formula is named "file:entry" with the layer numbered "1/1".
    const std::string missing_formula = folder.write(
        "lost.upr", "Lost {\nlayer:\nformula:\n  filename=\"nowhere.ufm\" entry=\"Gone\"\n}\n");

    struct SceneCase {
        std::string scene;
        std::string err;
    };
    const std::vector<SceneCase> cases = {
        {no_layers, "Error: no layers parsed from " + no_layers + "\n"},
        {no_entry, "Error: no layers parsed from " + no_entry + "\n"},
        {bad_number, "Error: invalid stoi argument\n"},
        {missing_formula, "Error: formula entry 'nowhere.ufm:Gone' not found (layer 1/1). Searched scene dir '" +
                              folder.path() +
                              "', $LUMARIN_FORMULAS, exe-adjacent UF_formulas/, and ./UF_formulas/. Use the "
                              "GUI's File -> Download UF formulas to fetch the database.\n"},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.scene);
        const CliRun run = run_lumarin_cli({c.scene, folder.file("out.png")}, folder.path());
        EXPECT_EQ(run.out, "Parsing " + c.scene + " ...\n");
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_code, 1);
    }
}

// What loading passed over goes to standard error, one "Warning: " line each,
// before any device is looked for: without an OpenCL driver the lines still
// come, followed by the driver error.
TEST(CliConsole, WarningsBeforeTheDeviceChoice) {
    TempFolder folder;
    // An empty folder as vendor folder and empty OCL_ICD_FILENAMES leave the OpenCL loader with no
    // platform, so each run ends with the driver error.
    TempFolder no_vendors;
    const std::vector<std::string> env = {"OCL_ICD_VENDORS=" + no_vendors.path(), "OCL_ICD_FILENAMES=",
                                          "LUMARIN_FORMULAS="};
    // Written next to the scene files, where the formula filename in head is looked up.
    folder.write("disc.ufm", "Disc {\ninit:\n  z = #pixel\nloop:\n  z = z\nbailout:\n  |z| < 1\n}\n");
    folder.write("disc.ucl", "Smooth {\nfinal:\n  #index = 0.5\n}\n");
    // One layer with a fractal formula; each case appends its own sections and closing brace, or
    // leaves the entry cut.
    const std::string head = "Disc {\nfractal:\n  width=64 height=48\nlayer:\nformula:\n"
                             "  filename=\"disc.ufm\" entry=\"Disc\"\n";
    const std::string no_driver = "Error: no OpenCL platforms found\n";
    struct WarningCase {
        const char* what;
        std::string name;
        std::string text;
        std::string warnings;
        std::string out_tail;  // standard output after "Parsing ..."
        std::string error;
    };
    const std::string one_layer = "Image: 64x48  layers: 1  samples: 1\n";
    // The layer without a formula is counted as 2/2 and names the entry; a cut before any layer
    // gives no layer number and no Image line.
    const std::vector<WarningCase> cases = {
        {"complete", "complete.upr", head + "}\n", "", one_layer, no_driver},
        {"colouring file missing", "missing.upr",
         head + "outside:\n  filename=\"gone.ucl\" entry=\"Basic\"\n}\n",
         "Warning: layer 1/1: outside colouring 'gone.ucl:Basic': file not found; left out\n", one_layer, no_driver},
        {"stand-in replaces an entry", "smooth.upr",
         head + "outside:\n  filename=\"disc.ucl\" entry=\"Smooth\"\n}\n",
         "Warning: layer 1/1: outside colouring 'disc.ucl:Smooth': replaced by the built-in smooth colouring\n",
         one_layer, no_driver},
        {"layer without a formula", "bare.upr", head + "layer:\n  opacity=50\n}\n",
         "Warning: layer 2/2: entry 'Disc' of the scene file '" + folder.file("bare.upr") +
             "' names no fractal formula\n",
         "Image: 64x48  layers: 2  samples: 1\n", no_driver},
        {"cut short", "cut.upr", head + "gradient:\n  index=0 color=255\n",
         "Warning: the scene file '" + folder.file("cut.upr") +
             "' ends inside entry 'Disc' (layer 1/1); what followed the cut is missing\n",
         one_layer, no_driver},
        {"cut before any layer", "early.upr", "Disc {\nfractal:\n  width=64",
         "Warning: the scene file '" + folder.file("early.upr") +
             "' ends inside entry 'Disc'; what followed the cut is missing\n",
         "", "Error: no layers parsed from " + folder.file("early.upr") + "\n"},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scene = folder.write(c.name, c.text);
        const CliRun run = run_lumarin_cli({scene}, folder.path(), env);
        // Warnings come first on standard error, before the error that ends the run.
        EXPECT_EQ(run.err, c.warnings + c.error);
        EXPECT_EQ(run.out, "Parsing " + scene + " ...\n" + c.out_tail);
        EXPECT_EQ(run.exit_code, 1);
    }
}

}  // namespace
