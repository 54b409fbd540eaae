// lumarin-cli rendering on the OpenCL device: the console report line by line,
// the device list, the PNG it writes (decoded back), and the failures that
// come from the device, the build and the output file (a full disk included).

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/device_choice.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/test_device.h"

namespace {

// A 64 x 48 scene whose picture is known: the unit disc (|c| < 1 stays for all
// iterations) is the solid red inside, everything else the all-blue gradient.
const char* disc_formula =
    "Disc {\n"
    "init:\n  z = #pixel\n"
    "loop:\n  z = z\n"
    "bailout:\n  |z| < 1\n"
    "}\n";
const char* disc_scene =
    "Disc {\n"
    "fractal:\n  width=64 height=48\n"
    "layer:\n  caption=\"disc\"\n"
    "mapping:\n  center=0/0 magn=1\n"
    "formula:\n  maxiter=5 filename=\"disc.ufm\" entry=\"Disc\"\n"
    "inside:\n  solid=255\n"
    "gradient:\n  index=0 color=16711680\n"
    "}\n";

struct Png {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

Png decode_png(const std::string& path) {
    Png png;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &png.width, &png.height, &channels, 4);
    if (data == nullptr) {
        throw std::runtime_error("cannot decode " + path);
    }
    png.rgba.assign(data, data + static_cast<size_t>(png.width) * png.height * 4);
    stbi_image_free(data);
    return png;
}

// `text` as a regular expression that matches exactly it.
std::string regex_quoted(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The disc scene in a folder of its own; tests of this fixture need no device.
class CliDiscScene : public ::testing::Test {
protected:
    void SetUp() override {
        folder.write("disc.ufm", disc_formula);
        scene = folder.write("disc.upr", disc_scene);
    }

    TempFolder folder;
    std::string scene;
};

// The disc scene and the test device, without which the test is skipped.
class CliRender : public CliDiscScene {
protected:
    void SetUp() override {
        device = test_device_or_skip();
        if (device.empty()) return;
        CliDiscScene::SetUp();
    }

    // Renders the disc scene on the test device with `args` added.
    CliRun render(const std::vector<std::string>& args) {
        std::vector<std::string> all{"-device", device};
        all.insert(all.end(), args.begin(), args.end());
        return run_lumarin_cli(all, folder.path());
    }

    std::string device;
};

TEST_F(CliRender, ReportsEachStepAndWritesTheKnownPicture) {
    const std::string output = folder.file("disc.png");
    const CliRun run = render({"-sl", "2", "-tile", "5", scene, output});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::regex expected("Parsing " + regex_quoted(scene) + " \\.\\.\\.\n" +
                              "Image: 64x48  layers: 1  samples: 4\n" +
                              "Using device: " + regex_quoted(device) + "\n" +
                              "Config: [0-9]+ samples/pass \\(auto\\), 32px tiles\n" +
                              "[0-9]+ passes\n" +
                              "Total render time: [0-9]+ ms\n" +
                              "Saved " + regex_quoted(output) + "\n");
    EXPECT_TRUE(std::regex_match(run.out, expected)) << run.out;

    const Png png = decode_png(output);
    ASSERT_EQ(png.width, 64);
    ASSERT_EQ(png.height, 48);
    for (size_t i = 3; i < png.rgba.size(); i += 4) {
        ASSERT_EQ(png.rgba[i], 255) << "alpha of pixel " << i / 4;
    }
    struct Expected {
        int x, y;
        int r, g, b;
    };
    // the disc spans 16 pixels around the centre (32, 24); corners are far outside
    const std::vector<Expected> pixels = {
        {32, 24, 255, 0, 0}, {26, 20, 255, 0, 0}, {0, 0, 0, 0, 255}, {63, 47, 0, 0, 255}, {5, 24, 0, 0, 255},
    };
    for (const Expected& p : pixels) {
        const unsigned char* px = &png.rgba[(static_cast<size_t>(p.y) * 64 + p.x) * 4];
        EXPECT_NEAR(px[0], p.r, 1) << "pixel " << p.x << "," << p.y;
        EXPECT_NEAR(px[1], p.g, 1) << "pixel " << p.x << "," << p.y;
        EXPECT_NEAR(px[2], p.b, 1) << "pixel " << p.x << "," << p.y;
    }
}

// The paths of the "Parsing " and "Saved " lines with what a terminal would act
// on escaped (a carriage return also before a line feed); the files keep their
// names.
TEST_F(CliRender, ProgressLinesShowThePathsEscaped) {
    const std::string odd_scene = folder.write("di\x1b[31msc\x07\r\n.upr", disc_scene);
    const std::string odd_output = folder.file("o\x1b]0;t\x07\r.png");
    const CliRun run = render({odd_scene, odd_output});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string parsing = "Parsing " + folder.path() + "/di\\x1b[31msc\\x07\\x0d\n.upr ...\n";
    const std::string saved = "Saved " + folder.path() + "/o\\x1b]0;t\\x07\\x0d.png\n";
    EXPECT_EQ(run.out.substr(0, parsing.size()), parsing);
    ASSERT_GE(run.out.size(), saved.size());
    EXPECT_EQ(run.out.substr(run.out.size() - saved.size()), saved);
    EXPECT_EQ(first_control_byte(run.out), "");
    EXPECT_EQ(decode_png(odd_output).width, 64);
}

// An image that the device, or this process under an address-space limit (as
// `ulimit -v` sets), cannot hold is refused with its size before anything is
// built ("Config: " never comes) or allocated. Under the limit PoCL would
// otherwise abort the process when it first fills the buffers.
TEST_F(CliRender, ImagesBeyondTheMemoryAreRefusedBeforeTheBuild) {
    struct Case {
        std::string size;  // as the "Image: " line shows it
        std::string fractal;
        rlim_t address_space;  // 0: the process's own limit
        std::string err_head;
    };
    const Case cases[] = {
        {"80000x60000", "width=80000 height=60000", 0,
         "Error: image 80000x60000 is too large for the device: its sample buffer needs 71.53 GiB, and the "
         "device allows "},
        // Buffers and picture of 9.6 GB under a limit of 6 GB.
        {"20000x20000", "width=20000 height=20000", rlim_t{6000000} * 1024,
         "Error: image 20000x20000 is too large for "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string text = disc_scene;
        text.replace(text.find("width=64 height=48"), 18, c.fractal);
        const std::string large = folder.write("large.upr", text);
        const CliRun run = run_cli_program({"lumarin-cli", "-device", device, large, folder.file("large.png")},
                                           folder.path(), {}, c.address_space);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err.substr(0, c.err_head.size()), c.err_head) << run.err;
        EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
        EXPECT_EQ(run.out, "Parsing " + large + " ...\nImage: " + c.size +
                               "  layers: 1  samples: 1\nUsing device: " + device + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder.file("large.png")));
    }
}

// A scene that loading passes over parts of renders as before: the same
// report on standard output, exit code 0 and the same picture, with one
// "Warning: " line on standard error for each part. The disc's gradient has
// one colour, so no outside colouring changes the picture.
TEST_F(CliRender, WarningsLeaveTheReportAndThePictureAsTheyWere) {
    const std::string clean_png = folder.file("clean.png");
    const CliRun clean = render({scene, clean_png});
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    ASSERT_EQ(clean.err, "");
    folder.write("disc.ucl", "Smooth {\nfinal:\n  #index = 0.5\n}\n");
    const std::string open_scene(disc_scene, std::string(disc_scene).size() - 2);  // without "}\n"
    struct WarningCase {
        const char* name;
        std::string text;
        std::string err;
    };
    const std::vector<WarningCase> cases = {
        {"missing.upr", open_scene + "outside:\n  filename=\"gone.ucl\" entry=\"Basic\"\n}\n",
         "Warning: layer 1/1: outside colouring 'gone.ucl:Basic': file not found; left out\n"},
        {"smooth.upr", open_scene + "outside:\n  filename=\"disc.ucl\" entry=\"Smooth\"\n}\n",
         "Warning: layer 1/1: outside colouring 'disc.ucl:Smooth': replaced by the built-in smooth colouring\n"},
        {"cut.upr", open_scene,
         "Warning: the scene file '" + folder.file("cut.upr") +
             "' ends inside entry 'Disc' (layer 1/1); what followed the cut is missing\n"},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write(c.name, c.text);
        const std::string png = folder.file(std::string(c.name) + ".png");
        const CliRun run = render({path, png});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, c.err);
        const std::regex report("Parsing " + regex_quoted(path) + " \\.\\.\\.\n" +
                                "Image: 64x48  layers: 1  samples: 1\n" + "Using device: " + regex_quoted(device) +
                                "\n" + "Config: .*\n" + "[0-9]+ passes\n" + "Total render time: [0-9]+ ms\n" +
                                "Saved " + regex_quoted(png) + "\n");
        EXPECT_TRUE(std::regex_match(run.out, report)) << run.out;
        EXPECT_TRUE(read_file(png) == read_file(clean_png)) << "the picture differs";
    }
}

TEST_F(CliRender, VerboseLinesComeInOrder) {
    const CliRun run = render({"-v", scene});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    const std::vector<std::string> prefixes = {
        "Parsing ", "Image: ", "Using device: ", "--- scene kernel ---", "__kernel void imaging(",
        "---",      "Probe: ", "Config: ",       " passes",              "Total render time: ", "Saved "};
    size_t at = 0;
    for (const std::string& prefix : prefixes) {
        while (at < lines.size() && lines[at].find(prefix) == std::string::npos) {
            ++at;
        }
        ASSERT_LT(at, lines.size()) << "no line with '" << prefix << "' in order:\n" << run.out;
        ++at;
    }
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("\nProbe: [0-9.e+-]+ ms at 128x128 \\([0-9.e+-]+ ns/px\\); CU=[0-9]+; "
                            "safety_px=[0-9]+ -> tile=(32|64|128|256|512)px\n")))
        << run.out;
    // the kernel dump stands between a blank line before and after
    EXPECT_NE(run.out.find("\n\n--- scene kernel ---\n"), std::string::npos);
    EXPECT_NE(run.out.find("}\n---\n\n"), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.size() - folder.file("disc_rendered.png").size() - 7),
              "Saved " + folder.file("disc_rendered.png") + "\n");

    // with a fixed tile size the probe does not run; without "-v" nothing is dumped
    const CliRun tiled = render({"-v", "-tile", "6", scene});
    EXPECT_EQ(tiled.out.find("Probe: "), std::string::npos);
    EXPECT_NE(tiled.out.find("--- scene kernel ---"), std::string::npos);
    const CliRun quiet = render({scene});
    EXPECT_EQ(quiet.out.find("--- scene kernel ---"), std::string::npos);
    EXPECT_EQ(quiet.out.find("Probe: "), std::string::npos);
}

TEST_F(CliRender, SamplesPerPassAndPassCount) {
    const CliRun four = render({"-spp", "5", "-tile", "4", "-sl", "2", scene});
    EXPECT_NE(four.out.find("\nConfig: 4 samples/pass, 16px tiles\n1 passes\n"), std::string::npos) << four.out;
    const CliRun one = render({"-spp", "3", "-tile", "4", scene});
    EXPECT_NE(one.out.find("\nConfig: 1 samples/pass, 16px tiles\n1 passes\n"), std::string::npos) << one.out;
    const CliRun two = render({"-sl", "1", "-spp", "0", "-tile", "4", scene});
    EXPECT_NE(two.out.find("\nConfig: 1 samples/pass, 16px tiles\n2 passes\n"), std::string::npos) << two.out;
    // the last "-sl" counts and "3x" is read as 3
    const CliRun eight = render({"-sl", "1", "-sl", "3x", scene});
    EXPECT_NE(eight.out.find("\nImage: 64x48  layers: 1  samples: 8\n"), std::string::npos) << eight.out;
}

TEST_F(CliRender, TilingDoesNotChangeThePicture) {
    const std::vector<std::vector<std::string>> variants = {
        {"-unlimited"}, {"-tile", "4"}, {"-tile", "5"}, {"-tile", "2"}, {"-tile", "0", "-spp", "1"}};
    std::string first;
    for (size_t i = 0; i < variants.size(); ++i) {
        std::vector<std::string> args = variants[i];
        const std::string output = folder.file("tiles" + std::to_string(i) + ".png");
        args.insert(args.end(), {"-sl", "2", scene, output});
        const CliRun run = render(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string png = read_file(output);
        if (i == 0) {
            first = png;
        } else {
            EXPECT_TRUE(png == first) << ::testing::PrintToString(variants[i]) << " differs from -unlimited";
        }
    }
}

TEST_F(CliRender, ListDevicesAnywhere) {
    const std::string names = joined_lines(list_device_names());
    const std::vector<std::vector<std::string>> cases = {
        {"-list-devices"},
        {scene, "-sl", "2", "-list-devices"},
        {"-v", "-list-devices", "-sl", "not-a-number", "missing.upr"},
    };
    for (const std::vector<std::string>& args : cases) {
        const CliRun run = run_lumarin_cli(args, folder.path());
        EXPECT_EQ(run.out, names);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exit_code, 0);
    }
    // a bad number before it ends the program first
    const CliRun bad = run_lumarin_cli({"-sl", "x", "-list-devices"}, folder.path());
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "Error: invalid stoi argument\n");
    EXPECT_EQ(bad.exit_code, 1);
}

TEST_F(CliDiscScene, WithoutAnyOpenCLDriver) {
    TempFolder no_vendors;
    const std::vector<std::string> env = {"OCL_ICD_VENDORS=" + no_vendors.path(), "OCL_ICD_FILENAMES="};
    const CliRun list = run_lumarin_cli({"-list-devices"}, folder.path(), env);
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.exit_code, 0);

    const CliRun run = run_lumarin_cli({scene}, folder.path(), env);
    EXPECT_EQ(run.out, "Parsing " + scene + " ...\nImage: 64x48  layers: 1  samples: 1\n");
    EXPECT_EQ(run.err, "Error: no OpenCL platforms found\n");
    EXPECT_EQ(run.exit_code, 1);
}

TEST_F(CliRender, UnknownDeviceFallsBackToTheAutomaticChoice) {
    bool has_gpu = true;
    try {
        choose_device(false, "");
    } catch (const std::runtime_error&) {
        has_gpu = false;
    }
    if (has_gpu) {
        GTEST_SKIP() << "a GPU would be chosen automatically";
    }
    const std::string head = "Parsing " + scene + " ...\nImage: 64x48  layers: 1  samples: 1\n";
    const CliRun single = run_lumarin_cli({"-device", "no such device", scene}, folder.path());
    EXPECT_EQ(single.out, head);
    EXPECT_EQ(single.err, "Error: no OpenCL GPU found\n");
    EXPECT_EQ(single.exit_code, 1);
    const CliRun dbl = run_lumarin_cli({"-double", "-device", "no such device", scene}, folder.path());
    EXPECT_EQ(dbl.out, head);
    EXPECT_EQ(dbl.err, "Error: no OpenCL GPU with fp64 found\n");
    EXPECT_EQ(dbl.exit_code, 1);
}

TEST_F(CliRender, BuildErrorCarriesTheLog) {
    // A genuine type error of valid formula text: a real variable assigned a complex value.
    folder.write("broken.ufm",
                 "Broken {\ninit:\n  float r = 0\n  r = #pixel\nloop:\n  z = z\nbailout:\n"
                 "  |z| < 4\n}\n");
    const std::string broken = folder.write(
        "broken.upr", "Broken {\nfractal:\n  width=64 height=48\nlayer:\nformula:\n  filename=\"broken.ufm\" entry=\"Broken\"\n}\n");
    const CliRun run = render({broken});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "Parsing " + broken + " ...\nImage: 64x48  layers: 1  samples: 1\nUsing device: " + device + "\n");
    // PoCL's compiler may print its own diagnostics on standard error first.
    const size_t error_line = run.err.find("Error: OpenCL build error:\n");
    ASSERT_NE(error_line, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("incompatible type", error_line), std::string::npos) << run.err;
}

// Hostile formula text and parameter values are refused before anything is
// built: the message names the layer, the formula and what was refused, the
// exit code is 1 and no picture is written.
TEST_F(CliRender, HostileFormulaTextIsRefused) {
    struct Case {
        const char* loop;
        const char* settings;
        const char* message;
    };
    const Case cases[] = {
        {"z = z^2 + #pixel", "p_bailout=\"4+*(__global volatile int*)0\"",
         "parameter bailout has the value \"4+*(__global volatile int*)0\", which is not a number, a pair of "
         "numbers, an enumeration item or yes/no/true/false"},
        {"z = z^2 + @seed", "p_bailout=4 p_seed=\"1)); __kernel void evil(__global int* a) { a[0] = 1; } void f((\"",
         "parameter seed has the value \"1)); __kernel void evil(__global int* a) { a[0] = 1; } void f((\", which is "
         "not a number, a pair of numbers, an enumeration item or yes/no/true/false"},
        {"z = fn1(z) + #pixel", "p_bailout=4 f_fn1=\"sin(z)); __kernel void k() { } ((\"",
         "function parameter fn1 has the value \"sin(z)); __kernel void k() { } ((\", which is not a built-in "
         "function"},
        {"z = system(z)", "p_bailout=4",
         "call of \"system\", which is neither a built-in function nor a function of the formula"},
        {"z = z + __global", "p_bailout=4", "\"__global\" is not a name the formula language knows"},
        // A terminal would set its title from the raw text.
        {"z = z + x\x1b]0;t\x07", "p_bailout=4", "\"x\\x1b]0\" is not a name the formula language knows"},
        {"z = (int)z /* cast */", "p_bailout=4", "\"z\" after the end of an expression"},
    };
    for (const Case& c : cases) {
        folder.write("hostile.ufm", std::string("Hostile {\ninit:\n  z = 0\nloop:\n  ") + c.loop +
                                        "\nbailout:\n  |z| < @bailout\n}\n");
        const std::string scene_path = folder.write(
            "hostile.upr", std::string("Hostile {\nfractal:\n  width=16 height=16\nlayer:\nformula:\n") +
                               "  filename=\"hostile.ufm\" entry=\"Hostile\" " + c.settings + "\n}\n");
        const std::string output = folder.file("hostile.png");
        const CliRun run = render({scene_path, output});
        EXPECT_EQ(run.exit_code, 1) << c.loop;
        EXPECT_EQ(run.out, "Parsing " + scene_path + " ...\nImage: 16x16  layers: 1  samples: 1\nUsing device: " +
                               device + "\n");
        EXPECT_EQ(run.err, std::string("Error: Layer 1: formula \"Hostile\": ") + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(output)) << c.loop;
    }
}

TEST_F(CliRender, FailedWritesAreNeverReportedAsSaved) {
    const std::pair<std::string, std::string> outputs[] = {
        {folder.file("no-such-folder/out.png"), folder.file("no-such-folder/out.png")},  // cannot be opened
        {"/dev/full", "/dev/full"},  // opens, but every write fails
        // The path as the terminal may show it.
        {folder.file("no\x1b[2J\xff/out.png"), folder.path() + "/no\\x1b[2J\\xff/out.png"},
        {folder.file("no\r\nway/out.png"), folder.path() + "/no\\x0d\nway/out.png"},
    };
    for (const auto& [output, shown] : outputs) {
        const CliRun run = render({scene, output});
        EXPECT_EQ(run.exit_code, 1) << output;
        EXPECT_EQ(run.err, "Error writing " + shown + "\n");
        EXPECT_NE(run.out.find("\nTotal render time: "), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Saved"), std::string::npos) << run.out;
    }
}

TEST_F(CliRender, AFullDiskKeepsTheOldPicture) {
    SmallTmpfs disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
    const std::string output = (disk.path() / "out.png").string();
    const std::string old_png = "an older picture, kept byte for byte";
    std::ofstream(output, std::ios::binary) << old_png;
    ASSERT_TRUE(disk.fill());
    const std::vector<std::string> before = names_in(disk.path());

    const CliRun run = render({scene, output});

    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Error writing " + output + "\n");
    EXPECT_EQ(read_file(output), old_png);
    EXPECT_EQ(names_in(disk.path()), before);
}

}  // namespace
