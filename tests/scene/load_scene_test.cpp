/*
 * Tests load_scene end to end on scene files written to temporary folders. The scene's parameter
 * entries (plain, CRLF or zlib-packed) are split into layers, and the fractal, colouring and
 * transform entries each layer names are taken from embedded entries or from formula files. Their
 * sections, parameters and enums must end up on every Layer. What cannot be found becomes either a
 * Scene warning or an exception whose message names the layer. Limits on layer count, per-layer
 * formula text, total unpacked size and recursive user functions are checked the same way. A
 * seeded random run feeds mutated scenes and formulas to the loader and parsers.
 */
#include "scene/load_scene.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "compressed_block.h"
#include "scene/formula_parser.h"
#include "scene/string_utils.h"
#include "temp_folder.h"
#include "tests/support/corpus_folder.h"

using namespace std::string_literals;

namespace {


// Mandel reads @power and @bailout, which the first scene entry sets through p_power and
// p_bailout.
const std::string fractal_formulas =
    "; Test formulas\n"
    "Mandel {\n"
    "init:\n  z = 0\nloop:\n  z = z^@power + #pixel\nbailout:\n  |z| < @bailout\n"
    "default:\n  param power\n  endparam\n}\n";

// Stored packed as Mine.ufm's Julia entry, and the middle layer's init and loop are expected to
// come from it.
const std::string julia_entry = "init:\n  z = #pixel\nloop:\n  z = z^2 + @seed\nbailout:\n  |z| < 4\n";

// Empty has no sections, so a layer naming it ends up with no colouring.
const std::string coloring_formulas =
    "Angle {\ninit:\n float a = 0\nloop:\n a = atan2(#z)\nfinal:\n #index = a*@scale\n"
    "default:\n param style\n   enum = \"plain\" \"fancy\"\n endparam\n}\n"
    "Empty {\n}\n";

const std::string transform_formulas =
    "Shift {\ntransform:\n  #pixel = #pixel + @offset\ndefault:\n  param offset\n  endparam\n}\n";

// One layer with every section the top-layer checks read. Its three transforms are found, disabled
// and missing from Mine.uxf, in that order.
const std::string first_entry =
    "; comment before the entries\n"
    "First {\n"
    "fractal:\n  width=320 height=200\n"
    "layer:\n  caption=\"Top\" opacity=75 mergemode=Screen\n"
    "mapping:\n  center=-0.75/0.1 magn=1.5 angle=10\n"
    "formula:\n  maxiter=300 filename=\"Mine.ufm\" entry=Mandel p_power=2 p_bailout=16\n"
    "inside:\n  transfer=none solid=16711680\n"
    "outside:\n  transfer=linear filename=\"Mine.ucl\" entry=Angle density=0.5 p_style=fancy p_scale=2\n"
    "gradient:\n  smooth=yes index=300 color=255 index=-10 color=65280 index=450 color=16711680\n"
    "transform:\n  filename=\"Mine.uxf\" entry=Shift p_offset=1/0\n"
    "transform:\n  filename=\"Disabled.uxf\" entry=Off enabled=no\n"
    "transform:\n  filename=\"Mine.uxf\" entry=Missing\n"
    "}\n";

// Packed as the second entry, and its two layer headers make scene layers two and three. Smooth
// names no file and is not in Mine.ucl, so the built-in smooth colouring replaces it.
const std::string second_entry_text =
    "layer:\n  mergemode=multiply\n"
    "formula:\n  filename=\"Mine.ufm\" entry=Julia p_seed=0.3/0.5\n"
    "inside:\n  filename=\"Mine.ucl\" entry=Empty\n"
    "outside:\n  entry=Smooth\n"
    "layer:\n"
    "formula:\n  filename=\"Embedded.ufm\" entry=Spiral\n";

// The "file:entry" name makes this an embedded formula, and the third layer must take it rather
// than scenes/Embedded.ufm.
const std::string embedded_entry = "Embedded.ufm:Spiral {\ninit:\n z = 0\nloop:\n z = z*z\nbailout:\n |z| < 2\n}\n";

// Puts a CR before every LF, so the whole scene is read with CRLF line ends.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The whole test scene: three layers over two parameter entries (the second
// compressed), an embedded formula, and formula files beside the scene.
std::string write_test_scene(const TempFolder& temp) {
    temp.write("scenes/Mine.ufm", fractal_formulas + "Julia {" + compressed_body(zlib_compress(julia_entry)) + "}\n");
    temp.write("scenes/Mine.ucl", coloring_formulas);
    temp.write("scenes/Mine.uxf", transform_formulas);
    // Embedded in the scene, so this file must not be read.
    temp.write("scenes/Embedded.ufm", "Spiral {\nloop:\n wrong\n}\n");
    const std::string second = "Second {" + compressed_body(zlib_compress(second_entry_text)) + "}\n";
    return temp.write("scenes/test scene.upr", with_crlf(first_entry + second + embedded_entry));
}

// Returns the exception text, or "no error" when loading succeeds, so each case can compare
// messages without its own try block.
std::string load_error(const std::string& path) {
    try {
        load_scene(path);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// The full text thrown when a fractal entry is found nowhere. The folder argument is the scene
// folder as the message prints it.
std::string missing_message(const std::string& name, const std::string& layer, const std::string& folder) {
    return "formula entry '" + name + "' not found (layer " + layer + "). Searched scene dir '" + folder +
           "', $LUMARIN_FORMULAS, exe-adjacent UF_formulas/, and ./UF_formulas/. Use the GUI's File -> "
           "Download UF formulas to fetch the database.";
}

}  // namespace

TEST(LoadScene, MultiLayerSceneWithItsFormulaFiles) {
    TempFolder temp;
    // Unset, so only the scene folder and the UF_formulas folders are searched.
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    const Scene scene = load_scene(write_test_scene(temp));

    EXPECT_EQ(scene.width, 320);
    EXPECT_EQ(scene.height, 200);
    EXPECT_EQ(scene.precision, 0);
    EXPECT_TRUE(scene.samples_per_pass_auto);
    EXPECT_TRUE(scene.tile_size_auto);
    ASSERT_EQ(scene.layers.size(), 3u);

    const Layer& top = scene.layers[0];
    EXPECT_DOUBLE_EQ(top.center_re, -0.75);
    EXPECT_DOUBLE_EQ(top.center_im, 0.1);
    EXPECT_DOUBLE_EQ(top.magn, 1.5);
    EXPECT_DOUBLE_EQ(top.angle, 10.0);
    EXPECT_EQ(top.opacity, 75);
    // The merge mode "Screen" is stored in lower case.
    EXPECT_EQ(top.merge_mode, "screen");
    EXPECT_EQ(top.maxiter, 300);
    EXPECT_EQ(top.init, "z = 0");
    EXPECT_EQ(top.loop, "z = z^@power + #pixel");
    EXPECT_EQ(top.bailout, "|z| < @bailout");
    // Only p_-prefixed values become params, with the prefix dropped.
    EXPECT_EQ(top.params, (std::map<std::string, std::string>{{"bailout", "16"}, {"power", "2"}}));
    EXPECT_EQ(top.solid_color, 16711680u);
    // transfer=none leaves the inside colouring absent, while the section's solid colour is still
    // read.
    EXPECT_FALSE(coloring_present(top.inside));
    EXPECT_EQ(top.outside.init, "float a = 0");
    EXPECT_EQ(top.outside.loop, "a = atan2(#z)");
    EXPECT_EQ(top.outside.final, "#index = a*@scale");
    EXPECT_DOUBLE_EQ(top.outside.density, 0.5);
    EXPECT_EQ(top.outside.enums.at("style"), (std::vector<std::string>{"plain", "fancy"}));
    ASSERT_EQ(top.gradient.size(), 3u);  // file order, wrapped into 0..399
    EXPECT_EQ(top.gradient[0].index, 300);
    EXPECT_EQ(top.gradient[0].r, 255);
    // Gradient indexes wrap by 400: -10 becomes 390 and 450 becomes 50, and the file order is
    // kept.
    EXPECT_EQ(top.gradient[1].index, 390);
    EXPECT_EQ(top.gradient[1].g, 255);
    EXPECT_EQ(top.gradient[2].index, 50);
    EXPECT_EQ(top.gradient[2].b, 255);
    ASSERT_EQ(top.transforms.size(), 3u);
    EXPECT_EQ(top.transforms[0].code, "#pixel = #pixel + @offset");
    EXPECT_EQ(top.transforms[0].params.at("offset"), "1/0");
    // The disabled transform keeps its place with no code. The one naming a missing entry also
    // stays, empty, and yields the first warning.
    EXPECT_FALSE(top.transforms[1].enabled);
    EXPECT_EQ(top.transforms[1].code, "");
    EXPECT_EQ(top.transforms[2].code, "");

    const Layer& middle = scene.layers[1];
    EXPECT_EQ(middle.merge_mode, "multiply");
    EXPECT_EQ(middle.init, "z = #pixel");
    EXPECT_EQ(middle.loop, "z = z^2 + @seed");
    EXPECT_FALSE(coloring_present(middle.inside));  // "Empty" has no sections
    // These lines come from the built-in smooth colouring that replaces Smooth.
    EXPECT_EQ(middle.outside.init, "float sum = 0.0");
    EXPECT_EQ(middle.outside.loop, "sum = sum + exp(-cabs(#z))");
    EXPECT_EQ(middle.outside.final, "#index = sum");

    EXPECT_EQ(scene.layers[2].loop, "z = z*z");  // the embedded entry, not the file

    // Each warning gives the layer as index/total, and the qualified name only when a filename was
    // given.
    EXPECT_EQ(scene.warnings,
              (std::vector<std::string>{
                  "layer 1/3: transform 'Mine.uxf:Missing': entry not found in the file; left out",
                  "layer 2/3: outside colouring 'Smooth': entry not found in any formula file; the built-in smooth "
                  "colouring stands in"}));
}

TEST(LoadScene, RealFormulaFilesByOthers) {
    const std::string corpus = corpus_folder_or_skip();
    // An empty path means the corpus is not available and the test was skipped, so nothing below
    // may run.
    if (corpus.empty()) return;
    TempFolder temp;
    // The search list points at the corpus folder so the named .ufm and .ucl files are found
    // there.
    ScopedEnv env("LUMARIN_FORMULAS", corpus.c_str());
    const std::string path = temp.write(
        "corpus.upr",
        "Corpus {\n"
        "fractal:\n  width=64 height=48\n"
        "layer:\n"
        "mapping:\n  center=0/0 magn=1\n"
        "formula:\n  maxiter=100 filename=\"gnj-pub-ntfl.ufm\" entry=\"ntfl-trad-canonical-zpowerk\"\n"
        "  p_method=ntfl-A p_level=\"G=level 2\" p_kmode=z^4-1 p_power=3/0 p_bailout=1e20 p_epsilon=1e-9\n"
        "  p_nova_pixel=0/0 p_nova_fixed=0/0 p_z0_pixel=1/0 p_z0_fixed=0/0\n"
        "outside:\n  filename=\"gnj-pub-basic.ucl\" entry=\"gnj-angle-basic-01\" p_angletype=\"sin(angle)+1\"\n"
        "  p_transtype=None f_transform=log f_trans=log p_offset0=1 p_offset1=1\n"
        "inside:\n  filename=\"gnj-pub-basic.ucl\" entry=\"gnj-angle-basic-01\"\n"
        "gradient:\n  index=0 color=255 index=200 color=16776960\n"
        "}\n");
    const Scene scene = load_scene(path);
    ASSERT_EQ(scene.layers.size(), 1u);
    const Layer& layer = scene.layers[0];
    EXPECT_TRUE(starts_with(layer.init, "complex k = (3.0,0.0)\n"));
    EXPECT_NE(layer.loop.find("beta = 4*z*sq"), std::string::npos);
    EXPECT_NE(layer.loop.find("z = z - alpha*beta / (beta*beta-gamma) + nova"), std::string::npos);
    // Quoted strings in the corpus formula must not reach the loop text.
    EXPECT_EQ(layer.loop.find('"'), std::string::npos);
    EXPECT_EQ(layer.bailout, "(|#z-z_old|>@epsilon) && (|#z|< @bailout)");
    EXPECT_TRUE(coloring_present(layer.outside));
    EXPECT_TRUE(coloring_present(layer.inside));
    EXPECT_EQ(layer.outside.enums.at("transtype").size(), 12u);
    EXPECT_NE(layer.outside.final.find("#index = @offset0*"), std::string::npos);
    EXPECT_EQ(layer.outside.funcs.at("transform"), "log");
    // Every name the scene uses resolves, so no warning may appear.
    EXPECT_EQ(scene.warnings, std::vector<std::string>());
}

// Loading passes over what it cannot find and renders all the same, but each
// thing passed over or replaced gives one line naming the layer, the file and
// the entry.
TEST(LoadScene, WarningsNameWhatWasPassedOver) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    temp.write("Mine.ufm", fractal_formulas);
    temp.write("Mine.ucl", coloring_formulas + "Smooth {\nloop:\n x = 1\n}\n");
    temp.write("Mine.uxf", transform_formulas);
    // A layer that always finds Mandel in Mine.ufm, and each case appends the part under test.
    const std::string fractal = "layer:\nformula:\n filename=Mine.ufm entry=Mandel\n";
    // Every case rewrites case.upr at this one path, so the expected messages can quote it.
    const std::string path = temp.path() + "/case.upr";
    // In "taken from another file", Mine.ucl is loaded for the inside colouring and serves Angle
    // to the outside, which names the missing Gone.ucl. In "fractal formula from another file"
    // Mine.ufm is named by the later layer yet still serves the first. A cut inside T reports the
    // layers that T began as "2-3/3". Cuts end loading with a warning, not an exception.
    const struct {
        const char* what;
        std::string scene;
        std::vector<std::string> warnings;
    } cases[] = {
        {"everything found", "S {\n" + fractal + "outside:\n filename=Mine.ucl entry=Angle\ninside:\n entry=Angle\n"
         "transform:\n filename=Mine.uxf entry=Shift\ntransform:\n filename=Gone.uxf entry=Off enabled=no\n}\n",
         {}},
        {"colouring file missing", "S {\n" + fractal + "outside:\n filename=Gone.ucl entry=Basic\n}\n",
         {"layer 1/1: outside colouring 'Gone.ucl:Basic': file not found; left out"}},
        {"colouring entry missing", "S {\n" + fractal + "inside:\n filename=Mine.ucl entry=Basic\n}\n",
         {"layer 1/1: inside colouring 'Mine.ucl:Basic': entry not found in the file; left out"}},
        {"colouring taken from another file",
         "S {\n" + fractal + "inside:\n filename=Mine.ucl entry=Empty\noutside:\n filename=Gone.ucl entry=Angle\n}\n",
         {"layer 1/1: outside colouring 'Gone.ucl:Angle': file not found; the entry of 'Mine.ucl' used instead"}},
        {"transform file and entry missing",
         "S {\n" + fractal + "transform:\n filename=Gone.uxf entry=Shift\ntransform:\n filename=Mine.uxf entry=Twist\n}\n",
         {"layer 1/1: transform 'Gone.uxf:Shift': file not found; the entry of 'Mine.uxf' used instead",
          "layer 1/1: transform 'Mine.uxf:Twist': entry not found in the file; left out"}},
        {"stand-in replaces an entry a file holds",
         "S {\n" + fractal + "outside:\n filename=Mine.ucl entry=Smooth\n}\n",
         {"layer 1/1: outside colouring 'Mine.ucl:Smooth': replaced by the built-in smooth colouring"}},
        {"stand-in for a library file that is not shipped",
         "S {\n" + fractal + "outside:\n filename=Standard.ucl entry=ExponentialSmoothing\n}\n",
         {"layer 1/1: outside colouring 'Standard.ucl:ExponentialSmoothing': file not found; the built-in smooth "
          "colouring stands in"}},
        {"fractal formula from another file",
         "S {\nlayer:\nformula:\n filename=Nowhere.ufm entry=Mandel\n" + fractal + "}\n",
         {"layer 1/2: fractal formula 'Nowhere.ufm:Mandel': file not found; the entry of 'Mine.ufm' used instead"}},
        {"layers without a formula", "S {\n" + fractal + "}\nT {\nlayer:\nmapping:\n magn=2\nlayer:\n}\n",
         {"layer 2/3: entry 'T' of the scene file '" + path + "' names no fractal formula",
          "layer 3/3: entry 'T' of the scene file '" + path + "' names no fractal formula"}},
        {"scene cut inside a parameter entry",
         "S {\n" + fractal + "}\nT {\n" + fractal + fractal + "gradient:\n index=0 color=255\n",
         {"the scene file '" + path + "' ends inside entry 'T' (layers 2-3/3); what followed the cut is missing"}},
        {"scene cut before its layer", "S {\nfractal:\n width=10",
         {"the scene file '" + path + "' ends inside entry 'S'; what followed the cut is missing"}},
        {"scene cut inside an embedded formula",
         "S {\nlayer:\nformula:\n filename=E.ufm entry=Z\n}\nE.ufm:Z {\nloop:\n z = z*z\n",
         {"the scene file '" + path + "' ends inside entry 'E.ufm:Z'; what followed the cut is missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp.write("case.upr", c.scene);
        EXPECT_EQ(load_scene(path).warnings, c.warnings);
    }
}

TEST(LoadScene, MissingFractalFormulaMessage) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    // Hollow holds only a default section, with no init, loop or bailout.
    temp.write("Mine.ufm", fractal_formulas + "Hollow {\ndefault:\n title=\"x\"\n}\n");

    std::string path = temp.write("a.upr", "S {\nlayer:\nformula:\n filename=f.ufm entry=Foo\n}\n");
    EXPECT_EQ(load_error(path), missing_message("f.ufm:Foo", "1/1", temp.path()));

    // An entry without any section counts as missing too.
    path = temp.write("b.upr", "S {\nlayer:\nformula:\n filename=Mine.ufm entry=Hollow\n}\n");
    EXPECT_EQ(load_error(path), missing_message("Mine.ufm:Hollow", "1/1", temp.path()));

    // Another loaded file's entry of the same name stands in for a missing
    // file; a layer without a formula entry never fails.
    path = temp.write("c.upr",
                      "S {\nlayer:\nformula:\n filename=Mine.ufm entry=Mandel\nlayer:\nformula:\n"
                      " filename=Nowhere.ufm entry=Mandel\nlayer:\nlayer:\nformula:\n entry=Foo\n}\n");
    // Layer three has no formula section and passes. Layer four names Foo with no file, so the
    // message shows the bare name and 4/4.
    EXPECT_EQ(load_error(path), missing_message("Foo", "4/4", temp.path()));
    path = temp.write("d.upr",
                      "S {\nlayer:\nformula:\n filename=Nowhere.ufm entry=Mandel\n"
                      "layer:\nformula:\n filename=Mine.ufm entry=Mandel\n}\n");
    // Layer one's Nowhere.ufm is missing, but it still gets Mandel from Mine.ufm, which the second
    // layer names.
    EXPECT_EQ(load_scene(path).layers.at(0).loop, "z = z^@power + #pixel");

    // A scene path without '/' names the working folder as ".".
    const std::filesystem::path old_folder = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    const std::string relative_error = load_error("a.upr");
    // The working folder is restored right after the load, so later tests run in the folder they
    // started in.
    std::filesystem::current_path(old_folder);
    EXPECT_EQ(relative_error, missing_message("f.ufm:Foo", "1/1", "."));
}

TEST(LoadScene, MalformedInputsGiveTheirMessages) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    temp.write("Mine.ufm", fractal_formulas);
    // A packed body whose payload is not zlib data, so opening the file during a search fails on
    // inflate.
    temp.write("Broken.ufm", "Mandel {::BAAA" + encode_base64_le("not zlib") + "}\n");
    // Direct calls itself. In Mutual, f calls g and g calls F, which matches f despite case, while
    // "g calls f" after ';' is a comment. Chain calls without a cycle.
    temp.write("Rec.ufm",
               "Direct {\ninit:\n func f(complex x)\n  return f(x)\n endfunc\n z = f(#pixel)\nloop:\n z = z\n}\n"
               "Mutual {\ninit:\n func f(complex x)\n  return g(x) ; g calls f\n endfunc\n"
               " float func g(complex x)\n  return F(x)\n endfunc\nloop:\n z = f(z)\n}\n"
               "Chain {\ninit:\n func f(complex x)\n  return g(x)\n endfunc\n func g(complex x)\n  return x\n"
               " endfunc\nloop:\n z = f(z)\n}\n");
    // Lone and Coloring close one endif more than they open, and Open leaves an if without its
    // endif.
    temp.write("Lone.ufm", "Lone {\ninit:\n z = 0\n endif\n endif\nloop:\n z = z*z\n}\n"
                           "Coloring {\nloop:\n if @style == \"a\"\n endif\n endif\n}\n"
                           "Open {\ninit:\n z = 0\nloop:\n if @style == \"a\"\n z = z*z\n}\n");
    std::string many_layers = "S {\n";
    // "<=" writes 257 layer headers, one above the limit.
    for (int i = 0; i <= 256; ++i) many_layers += "layer:\n";
    const std::string stream = zlib_compress(second_entry_text);
    const std::string layer = "layer:\nformula:\n filename=Mine.ufm entry=Mandel\n";

    // Each message is only a fragment found anywhere in the error text. maxiter=2147483648 is one
    // above the largest 32-bit int. zlib's -5 (Z_BUF_ERROR) comes from a stream cut 8 bytes short,
    // and -3 (Z_DATA_ERROR) from one with an extra leading byte. For raw bytes the message repeats
    // the entry name unchanged.
    const struct {
        const char* what;
        std::string scene;
        std::string message;  // a fragment of the message
    } cases[] = {
        {"bad maxiter", "S {\nlayer:\nformula:\n maxiter=many\n}", "invalid stoi argument"},
        {"maxiter too large", "S {\nlayer:\nformula:\n maxiter=2147483648\n}", "stoi argument out of range"},
        {"bad center", "S {\nlayer:\nmapping:\n center=0/i\n}", "invalid stod argument"},
        {"bad solid colour", "S {\nlayer:\ninside:\n solid=-4294967296\n}", "stoul argument out of range"},
        {"bad gradient index", "S {\nlayer:\ngradient:\n index=\n}", "invalid stoi argument"},
        {"bad width", "S {\nfractal:\n width=wide\n}", "invalid stoi argument"},
        {"zero width", "S {\nfractal:\n width=0 height=10\n" + layer + "}", "invalid image width 0"},
        {"negative height", "S {\nfractal:\n height=-3\n}", "invalid image height -3"},
        {"zero magn", "S {\n" + layer + layer + "mapping:\n magn=0\n}", "invalid magn 0 (layer 2/2"},
        {"nan magn", "S {\n" + layer + "mapping:\n magn=nan\n}", "invalid magn nan (layer 1/1"},
        {"infinite magn", "S {\n" + layer + "mapping:\n magn=-inf\n}", "invalid magn -inf"},
        {"nan center", "S {\n" + layer + "mapping:\n center=nan/0\n}",
         "invalid center nan (layer 1/1; must be finite numbers)"},
        {"infinite center", "S {\n" + layer + layer + "mapping:\n center=0/-inf\n}", "invalid center -inf (layer 2/2"},
        {"angle overflowing radians", "S {\n" + layer + "mapping:\n angle=1e308\n}",
         "invalid angle 1e+308 (layer 1/1; must be a finite number of degrees)"},
        {"nan angle", "S {\n" + layer + "mapping:\n angle=NaN\n}", "invalid angle nan"},
        {"zero stretch", "S {\n" + layer + "mapping:\n stretch=0\n}",
         "invalid stretch 0 (layer 1/1; must be a finite number other than 0)"},
        {"infinite stretch", "S {\n" + layer + "mapping:\n stretch=inf\n}", "invalid stretch inf"},
        {"nan outside density", "S {\n" + layer + "outside:\n density=nan\n}",
         "invalid density nan (layer 1/1; must be a finite number)"},
        {"infinite inside density", "S {\n" + layer + "inside:\n density=-inf\n}", "invalid density -inf"},
        {"too many layers", many_layers + "}", "scene has more than 256 layers"},
        {"direct recursion", "S {\nlayer:\nformula:\n filename=Rec.ufm entry=Direct\n}",
         "formula 'Rec.ufm:Direct' (layer 1/1) has recursive user functions: f -> f (a user function may not call "
         "itself, directly or through others)"},
        {"mutual recursion", "S {\n" + layer + "layer:\nformula:\n filename=Rec.ufm entry=Mutual\n}",
         "formula 'Rec.ufm:Mutual' (layer 2/2) has recursive user functions: f -> g -> f"},
        {"lone endif in a formula", "S {\nlayer:\nformula:\n filename=Lone.ufm entry=Lone\n}",
         "fractal formula 'Lone.ufm:Lone' (layer 1/1): \"endif\" without an open \"if\""},
        {"lone endif in a colouring", "S {\n" + layer + "outside:\n filename=Lone.ufm entry=Coloring\n}",
         "outside colouring 'Lone.ufm:Coloring' (layer 1/1): \"endif\" without an open \"if\""},
        {"static if left open", "S {\nlayer:\nformula:\n filename=Lone.ufm entry=Open\n}",
         "fractal formula 'Lone.ufm:Open' (layer 1/1): \"if\" without its \"endif\": if @style == \"a\""},
        {"bad base64", "S {:: BA*A}", "invalid base64 character in compressed block"},
        {"short block", "S {::BAAAB}", "compressed UF block too short"},
        {"cut block", "S {" + compressed_body(stream.substr(0, stream.size() - 8)) + "}", "zlib inflate failed (rc=-5)"},
        {"corrupt block", "S {" + compressed_body("x" + stream) + "}", "zlib inflate failed (rc=-3)"},
        {"corrupt formula file", "S {\nlayer:\nformula:\n filename=Broken.ufm entry=Mandel\n}", "zlib inflate failed"},
        {"unterminated entry", "S {\nlayer:\nformula:\n filename=Mine.ufm entry=Nope", "formula entry 'Mine.ufm:Nope'"},
        {"formula file missing", "S {\nlayer:\nformula:\n filename=Gone.ufm entry=X\n}", "formula entry 'Gone.ufm:X'"},
        {"binary garbage", "\x00\xff\x7f{\nlayer:\nformula:\n entry=\x01\x02\xfe\n}"s,
         "formula entry '\x01\x02\xfe' not found (layer 1/1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = load_error(temp.write("case.upr", c.scene));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }

    // Calls without a cycle load.
    const Scene chain = load_scene(temp.write("chain.upr", "S {\nlayer:\nformula:\n filename=Rec.ufm entry=Chain\n}"));
    // Both user functions of Chain are kept on the layer.
    EXPECT_EQ(chain.layers[0].user_functions.size(), 2u);
    // Dropping the last "layer:\n" (7 characters) leaves exactly 256 layers, which is the limit,
    // and they load.
    many_layers.erase(many_layers.size() - 7);
    EXPECT_EQ(load_scene(temp.write("max.upr", many_layers + "}")).layers.size(), 256u);

    const std::string missing = temp.path() + "/missing.upr";
    EXPECT_EQ(load_error(missing), "cannot open " + missing);
    // A folder given as the scene path fails with the same message as a missing file.
    EXPECT_EQ(load_error(temp.path()), "cannot open " + temp.path());
}

// Layers naming one large formula would each hold a copy of its texts.
TEST(LoadScene, RefusesLayersCarryingTooMuchFormulaText) {
    TempFolder temp;
    // About 3 MiB in long lines, which cost less to parse than short ones.
    std::string line = " z = z";
    while (line.size() < 1000) line += " + 1";
    std::string init;
    while (init.size() < (size_t(3) << 20)) init += line + "\n";
    temp.write("Big.ufm", "Big {\ninit:\n" + init + "loop:\n z = z\n}\n");
    const std::string layer = "layer:\nformula:\n filename=Big.ufm entry=Big\n";
    std::string scene = "S {\n";
    // Each layer copies about 3 MiB of init text, so the running total first passes 16 MiB at
    // layer six.
    for (int i = 0; i < 6; ++i) scene += layer;
    // The first five pass.
    EXPECT_EQ(load_error(temp.write("big.upr", scene + "}")),
              "the formulas of the scene's layers come to more than 16 MiB of text (layer 6/6)");
}

// A packed entry of 64 MiB named by many layers and transforms is read once
// for each set of parameter values; every further reading counts against the
// scene's budget of 512 MiB as if the entry were unpacked again.
TEST(LoadScene, NamedEntriesAreReadOncePerParameterValues) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    // Behind the sections, one comment line of 64 MiB.
    const std::string fractal = "init:\n z = 0\nloop:\n z = z*z + #pixel\nbailout:\n |z| < @bailout\n";
    temp.write("Big.ufm", "Big {" + compressed_body(zlib_compress_repeated(';', 64, fractal)) + "}\n");
    const std::string transform = "transform:\n #pixel = 2 * #pixel\n";
    temp.write("Big.uxf", "Twice {" + compressed_body(zlib_compress_repeated(';', 64, transform)) + "}\n");
    // Builds count layers naming Big, each with bailout i+1 when distinct_values is set and
    // otherwise 4. The transforms follow the last layer, so all of them belong to that one layer.
    const auto layers = [](int count, bool distinct_values, int transforms) {
        std::string scene = "S {\n";
        for (int i = 0; i < count; ++i) {
            const int bailout = distinct_values ? i + 1 : 4;
            scene += "layer:\nformula:\n filename=Big.ufm entry=Big p_bailout=" + std::to_string(bailout) + "\n";
        }
        for (int i = 0; i < transforms; ++i) scene += "transform:\n filename=Big.uxf entry=Twice\n";
        return scene + "}\n";
    };
    const struct {
        const char* what;
        std::string scene;
        const char* message;  // nullptr: loads
        // Layers expected when the scene loads; unused for refusals.
        size_t layers;
    } cases[] = {
        {"16 layers, the same values", layers(16, false, 0), nullptr, 16},
        {"one layer, 100 transforms", layers(1, false, 100), nullptr, 1},
        // The eighth further reading passes 512 MiB.
        {"16 layers, each its own value", layers(16, true, 0),
         "the scene and its formula files unpack to more than 512 MiB", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp.write("big.upr", c.scene);
        if (c.message) {
            EXPECT_EQ(load_error(path), c.message);
            continue;
        }
        const Scene scene = load_scene(path);
        ASSERT_EQ(scene.layers.size(), c.layers);
        for (const Layer& layer : scene.layers) {
            EXPECT_EQ(layer.init, "z = 0");
            EXPECT_EQ(layer.bailout, "|z| < @bailout");
            for (const Transform& transform : layer.transforms) EXPECT_EQ(transform.code, "#pixel = 2 * #pixel");
        }
    }
}

// Layers that share one reading of an entry (the same values) take its test
// index with it; a layer with other values is read anew.
TEST(LoadScene, TheTestChoiceReachesEveryLayerOfASharedReading) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    temp.write("T.ufm",
               "Pick {\ninit:\n z = 0\nloop:\n z = z*z + #pixel\n"
               "bailout:\n @test == 0 && |z| < 4 || @test == 1 && |real(z)| < 4\n"
               "default:\n param test\n  enum = \"round\" \"strip\" \"none\"\n endparam\n}\n");
    const char* values[] = {"strip", "round", "strip", "none", "round", "none"};
    std::string scene = "S {\n";
    for (const char* value : values) scene += "layer:\nformula:\n filename=T.ufm entry=Pick p_test=" + std::string(value) + "\n";
    const Scene loaded = load_scene(temp.write("t.upr", scene + "}\n"));
    ASSERT_EQ(loaded.layers.size(), 6u);
    // Expected indexes are enum positions: round 0, strip 1, none 2. Layers that repeat a value
    // share a reading, yet each must carry its own index.
    const int expected[] = {1, 0, 1, 2, 0, 2};
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(values[k]);
        EXPECT_EQ(loaded.layers[k].test_index, expected[k]);
        EXPECT_EQ(loaded.layers[k].bailout, "@test == 0 && |z| < 4 || @test == 1 && |real(z)| < 4");
    }
}

// Of entries with the same name, the first is taken: within the file the
// scene names, and among all files when it names none; by the exact name and
// by the name before a setting alike.
TEST(LoadScene, OfTwoEntriesOfOneNameTheFirstIsTaken) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    // Each entry sets z to k in init, so the chosen entry can be read off the layer's init.
    const auto entry = [](const std::string& name, int k) {
        return name + " {\ninit:\n z = " + std::to_string(k) + "\nloop:\n z = z*z\nbailout:\n |z| < 4\n}\n";
    };
    // A.ufm comes before B.ufm in the entry list.
    temp.write("A.ufm", entry("Twice", 1) + entry("Twice", 2) + entry("Set(XAXIS)", 3) + entry("Set (YAXIS)", 4));
    temp.write("B.ufm", entry("Twice", 5) + entry("Set(XAXIS)", 6) + entry("Other", 7));
    // entry=Set matches Set(XAXIS) by the name before its setting. A.ufm's first Twice and its
    // Set(XAXIS) win over later same-name entries and over B.ufm, and naming B.ufm takes B's own
    // Twice.
    const struct {
        const char* formula;
        const char* init;
    } cases[] = {
        {"filename=A.ufm entry=Twice", "z = 1"},
        {"filename=A.ufm entry=Set", "z = 3"},
        {"entry=Twice", "z = 1"},
        {"entry=Set", "z = 3"},
        {"filename=B.ufm entry=Twice", "z = 5"},
    };
    std::string scene = "S {\n";
    for (const auto& c : cases) scene += "layer:\nformula:\n " + std::string(c.formula) + "\n";
    const Scene loaded = load_scene(temp.write("same.upr", scene + "}\n"));
    ASSERT_EQ(loaded.layers.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].formula);
        EXPECT_EQ(loaded.layers[k].init, cases[k].init);
    }
}

// The scene file's own entries count against the budget like those of its
// formula files; a scene just under it loads. Each file holds one small
// entry that the layer names and a packed one that unpacks to many MiB of
// comment.
TEST(LoadScene, EveryFileOfTheSceneCountsAgainstTheBudget) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    // One packed entry of the given MiB of ';' comment that no layer names, so it only adds to
    // what is unpacked.
    const auto padding = [](const std::string& name, size_t megabytes) {
        return name + " {" + compressed_body(zlib_compress_repeated(';', megabytes)) + "}\n";
    };
    temp.write("F.ufm", "Mandel {\ninit:\n z = 0\nloop:\n z = z*z + #pixel\nbailout:\n |z| < 4\n}\n" +
                            padding("PadF", 200));
    temp.write("C.ucl", "Plain {\nfinal:\n #index = 0.5\n}\n" + padding("PadC", 150));
    // Rewrites s.upr with an embedded padding entry of the given size after the single layer.
    const auto scene = [&](size_t megabytes) {
        return temp.write("s.upr", "S {\nlayer:\nformula:\n filename=F.ufm entry=Mandel\n"
                                   "outside:\n filename=C.ucl entry=Plain\n}\n" +
                                       padding("Embedded.ufm:Pad", megabytes));
    };
    // 160 + 200 + 150 MiB and the small entries.
    const Scene loaded = load_scene(scene(160));
    ASSERT_EQ(loaded.layers.size(), 1u);
    EXPECT_EQ(loaded.layers[0].init, "z = 0");
    EXPECT_EQ(loaded.layers[0].outside.final, "#index = 0.5");
    // 160 + 200 + 150 = 510 MiB stays under 512, while 170 makes 520 and is refused.
    EXPECT_EQ(load_error(scene(170)), "the scene and its formula files unpack to more than 512 MiB");
}

// What the parser builds from an entry counts with the text it comes from: an
// empty enumeration item, or a one-letter function parameter, costs many
// times its bytes once it is a string. Each packed entry here unpacks to
// 32 MiB, a sixteenth of the budget, and is refused before what it would
// build is built.
TEST(LoadScene, WhatTheParsedEntriesHoldCountsAgainstTheBudget) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    const std::string init = "init:\n z = 0\n";
    const std::string sections = "loop:\n z = z*z + #pixel\nbailout:\n |z| < 4\ndefault:\n";
    const size_t mib = size_t(1) << 20;
    // Line.ufm repeats the two-byte item "" 16 Mi times, and Header.ufm repeats the four-byte
    // parameter "x a," 8 Mi times, so both hold 32 MiB of text.
    const struct {
        const char* file;
        std::string stream;
    } cases[] = {
        {"Line.ufm", zlib_compress_pieces(init + sections + " param mode\n  enum = ", "\"\"", 16 * mib,
                                          "\n endparam\n")},
        {"Header.ufm", zlib_compress_pieces(init + " func f(", "x a,", 8 * mib, ")\n endfunc\n" + sections)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        temp.write(c.file, "Items {" + compressed_body(c.stream) + "}\n");
        const std::string scene = "S {\nlayer:\nformula:\n filename=" + std::string(c.file) + " entry=Items\n}\n";
        // The refusal is prefixed with the role, qualified entry and layer being parsed.
        EXPECT_EQ(load_error(temp.write("items.upr", scene)),
                  "fractal formula '" + std::string(c.file) +
                      ":Items' (layer 1/1): the scene and its formula files unpack to more than 512 MiB");
    }
}

// Every layer holds its own copy of a reading it shares with others, and the
// copies count: a list of a million one-letter items (4 MiB of text, about
// 32 MiB as strings) goes into a dozen layers, not into twenty.
TEST(LoadScene, CopiesOfASharedReadingCountAgainstTheBudget) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    std::string items;
    for (int i = 0; i < 1000000; ++i) items += " \"a\"";
    temp.write("Long.ufm", "Long {\ninit:\n z = 0\nloop:\n z = z*z + #pixel\nbailout:\n |z| < 4\n"
                           "default:\n param mode\n  enum =" + items + " \"b\"\n endparam\n}\n");
    const auto scene = [&](int layers) {
        std::string text = "S {\n";
        for (int k = 0; k < layers; ++k) text += "layer:\nformula:\n filename=Long.ufm entry=Long p_mode=b\n";
        return temp.write("long.upr", text + "}\n");
    };
    const Scene loaded = load_scene(scene(12));
    ASSERT_EQ(loaded.layers.size(), 12u);
    // A million "a" items plus "b" give 1000001 enum entries on every layer.
    for (const Layer& layer : loaded.layers) EXPECT_EQ(layer.enums.at("mode").size(), 1000001u);
    // Twelve copies fit the budget, and twenty exceed it.
    EXPECT_EQ(load_error(scene(20)), "the scene and its formula files unpack to more than 512 MiB");
}

// Each entry a scene names is looked up among all entries loaded: generated at
// a size where a search through the whole list for each name would take
// seconds.
TEST(LoadScene, ManyEntriesNamedByManyTransforms) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    const int entries = 100000;
    std::string transforms;
    // Writes 100000 transform entries, T0 to T99999, each adding its own number to #pixel.
    for (int k = 0; k < entries; ++k) {
        transforms += "T" + std::to_string(k) + " {\ntransform:\n #pixel = #pixel + " + std::to_string(k) + "\n}\n";
    }
    temp.write("Many.uxf", transforms);
    temp.write("Mine.ufm", fractal_formulas);
    std::string scene = "S {\n";
    for (int layer = 0; layer < 4; ++layer) {
        scene += "layer:\nformula:\n filename=Mine.ufm entry=Mandel\n";
        for (int t = 0; t < 1000; ++t) {
            // Transform t of layer L names T(99999 - 1000*L - t), so layer 1, t 0 names T98999.
            // The four layers name disjoint entries counted down from the end of the file.
            scene += "transform:\n filename=Many.uxf entry=T" + std::to_string(entries - 1 - layer * 1000 - t) + "\n";
        }
    }
    const Scene loaded = load_scene(temp.write("many.upr", scene + "}\n"));
    ASSERT_EQ(loaded.layers.size(), 4u);
    for (int layer = 0; layer < 4; ++layer) {
        ASSERT_EQ(loaded.layers[layer].transforms.size(), 1000u);
        for (int t = 0; t < 1000; ++t) {
            EXPECT_EQ(loaded.layers[layer].transforms[t].code,
                      "#pixel = #pixel + " + std::to_string(entries - 1 - layer * 1000 - t));
        }
    }
}

TEST(LoadScene, InputsWithoutLayersLoadEmpty) {
    TempFolder temp;
    const std::string inputs[] = {
        "",
        "no entries here",
        "\x00\x01\x02\xff\xfe"s,
        "S {\nmapping:\n magn=0\n}",  // no layer header: nothing to check
        "; only a comment {with braces}\n",
        "F.ufm:Mandel {\nloop:\n z\n}",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const Scene scene = load_scene(temp.write("empty.upr", input));
        EXPECT_TRUE(scene.layers.empty());
        // With no fractal section the image keeps its default size of 800 by 600.
        EXPECT_EQ(scene.width, 800);
        EXPECT_EQ(scene.height, 600);
    }
}

// Mutated scenes and formula texts either load or fail with an exception;
// run under AddressSanitizer this also checks every read stays in bounds.
TEST(LoadScene, MutatedInputsNeverCrash) {
    TempFolder temp;
    ScopedEnv env("LUMARIN_FORMULAS", nullptr);
    const std::string path = write_test_scene(temp);
    std::string scene_text;
    {
        std::ifstream in(path, std::ios::binary);
        scene_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string formula_text = fractal_formulas + coloring_formulas;
    const char specials[] = {'{', '}', ':', '=', '"', '\n', ';', '\\', '(', ')', '!', '&', '|', '@', '/', '\0', '\xff'};

    // A fixed seed makes every run apply the same mutations, so a failure can be repeated.
    std::mt19937 rng(12345);
    // Applies 1 to 8 edits, each replacing a byte, inserting one, or erasing 1 to 16 bytes at a
    // random place. Half of the new bytes come from specials, the rest from all 256 values.
    auto mutate = [&](std::string text) {
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const size_t at = rng() % text.size();
            const char c = rng() % 2 ? specials[rng() % sizeof specials] : static_cast<char>(rng() % 256);
            switch (rng() % 3) {
                case 0: text[at] = c; break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                default: text.erase(at, 1 + rng() % 16); break;
            }
        }
        return text;
    };

    int loaded = 0;
    for (int i = 0; i < 300; ++i) {
        // The scene and Mine.ufm change every round, while the other files written by
        // write_test_scene stay intact.
        temp.write("scenes/test scene.upr", mutate(scene_text));
        temp.write("scenes/Mine.ufm", mutate(formula_text));
        try {
            load_scene(path);
            ++loaded;
        } catch (const std::exception&) {
        }
    }
    // At least one mutated scene must still load, or the run would exercise only refusals.
    EXPECT_GT(loaded, 0);

    Layer layer;
    // Gives the text's static if and enum tests real values to compare against.
    layer.params = {{"style", "fancy"}, {"test", "1"}};
    for (int i = 0; i < 300; ++i) {
        const std::string text = mutate(formula_text + julia_entry + "if @style == \"plain\" && !(@style != \"x\")\nelse\nendif\n");
        // Refusals are runtime errors with a message; nothing else may leave.
        try {
            parse_fractal_formula(text, layer);
            parse_coloring_formula(text, layer.outside);
        } catch (const std::runtime_error&) {
        }
    }
}
