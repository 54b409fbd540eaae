// lumarin-cli with formulas too long or too deep for the OpenCL compiler: the
// translator refuses them with a clear message after the device is chosen,
// and what passes its limits builds on the large stack instead of overflowing
// the compiler's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/device_choice.h"
#include "tests/cli/cli_runner.h"

namespace {

class CliHostileBuild : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> names = list_device_names();
        if (names.empty()) {
            GTEST_SKIP() << "no OpenCL device";
        }
        device = names.front();
    }

    // A 64 x 48 scene of one layer whose formula has `loop` as its loop section.
    std::string write_scene(const std::string& name, const std::string& loop) {
        folder.write(name + ".ufm", "F {\ninit:\n  z = #pixel\nloop:\n" + loop + "bailout:\n  |z| < 4\n}\n");
        return folder.write(name + ".upr", "S {\nfractal:\n  width=64 height=48\nlayer:\nmapping:\n  center=0/0 "
                                           "magn=1\nformula:\n  maxiter=5 filename=\"" + name +
                                               ".ufm\" entry=\"F\"\n}\n");
    }

    CliRun render(const std::string& scene) {
        return run_lumarin_cli({"-device", device, scene, folder.file("out.png")}, folder.path());
    }

    std::string report_before_build(const std::string& scene) const {
        return "Parsing " + scene + " ...\nImage: 64x48  layers: 1  samples: 1\nUsing device: " + device + "\n";
    }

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

TEST_F(CliHostileBuild, RefusesWhatGoesBeyondTheTranslatorsLimits) {
    std::string terms = "z = z";
    for (int i = 1; i < 20000; ++i) terms += " + z";
    std::string doubling = "#pixel";
    for (int i = 0; i < 40; ++i) doubling = "sqr(real(" + doubling + "))";
    const struct {
        const char* what;
        std::string loop;
        std::string err;
    } cases[] = {
        {"a line of 20000 terms", "  " + terms + "\n",
         "Error: Layer 1: formula expression of more than 10000 tokens: " + terms.substr(0, 60) + "...\n"},
        {"too many statements", elseif_chain(10001),
         "Error: Layer 1: formula section of more than 10000 statements\n"},
        {"doubling operands", "  z = " + doubling + "\n",
         "Error: Layer 1: formula expression translates to more than 1 MiB of program text\n"},
        {"deep nesting", "  z = " + std::string(4000, '(') + "z" + std::string(4000, ')') + "\n",
         "Error: Layer 1: formula \"F\": an expression nested deeper than 100 levels\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scene = write_scene("refused", c.loop);
        const CliRun run = render(scene);
        EXPECT_EQ(run.out, report_before_build(scene));
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.exit_code, 1);
    }
}

TEST_F(CliHostileBuild, BuildsTheLongestSectionAllowed) {
    const std::string scene = write_scene("longest", elseif_chain(10000));
    const CliRun run = render(scene);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("Saved " + folder.file("out.png")), std::string::npos) << run.out;
}

}  // namespace
