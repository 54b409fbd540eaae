// Option parsing, ranges, scene options and the default output name of
// lumarin-cli, as plain functions.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/output_name.h"

namespace {

struct ParseCase {
    std::vector<std::string> args;
    int sampling_level;
    int samples_per_pass;
    int tile;
    std::string device;
    std::vector<std::string> positional;
};

// Each case gives the arguments and the options expected back; 0 for the sampling level, -1 for
// samples per pass and tile, and an empty device are what the parser yields when the option is
// absent. For example, {"-sl", "3x", "-spp", " -1", "-tile", "+6px"} reads as 3, -1 and 6, because
// stoi skips blanks, takes a sign and stops at "x" or "p".
TEST(ParseCliOptions, ReadsOptionsAndPositionalArguments) {
    const std::vector<ParseCase> cases = {
        {{}, 0, -1, -1, "", {}},
        {{"a.upr", "b.png", "c"}, 0, -1, -1, "", {"a.upr", "b.png", "c"}},
        {{"-sl", "3", "-spp", "2", "-tile", "5", "-device", "gpu 1", "a.upr"}, 3, 2, 5, "gpu 1", {"a.upr"}},
        // a later occurrence wins; the order of "-sl" and "-spp" does not matter
        {{"-spp", "1", "-sl", "1", "-sl", "4", "a.upr"}, 4, 1, -1, "", {"a.upr"}},
        // stoi reading: leading blanks and sign, stops at the first non-digit
        {{"-sl", "3x", "-spp", " -1", "-tile", "+6px", "a.upr"}, 3, -1, 6, "", {"a.upr"}},
        // a value option as the last argument is positional
        {{"-sl"}, 0, -1, -1, "", {"-sl"}},
        {{"a.upr", "-device"}, 0, -1, -1, "", {"a.upr", "-device"}},
        {{"a.upr", "-tile"}, 0, -1, -1, "", {"a.upr", "-tile"}},
        // unknown words are positional, options are compared whole and case-sensitively
        {{"-x", "a.upr"}, 0, -1, -1, "", {"-x", "a.upr"}},
        {{"-V", "-SL", "2", "--v"}, 0, -1, -1, "", {"-V", "-SL", "2", "--v"}},
        // a value is consumed even when it looks like an option
        {{"-device", "-v", "a.upr"}, 0, -1, -1, "-v", {"a.upr"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliOptions options = parse_cli_options(c.args);
        EXPECT_EQ(options.sampling_level, c.sampling_level);
        EXPECT_EQ(options.samples_per_pass, c.samples_per_pass);
        EXPECT_EQ(options.tile, c.tile);
        EXPECT_EQ(options.device, c.device);
        EXPECT_EQ(options.positional, c.positional);
        // No case passes "-list-devices", so the flag must stay off for all of them.
        EXPECT_FALSE(options.list_devices);
    }
}

// Flags take no value and are recognised before, between or after positional arguments.
TEST(ParseCliOptions, ReadsFlags) {
    const CliOptions none = parse_cli_options({"a.upr"});
    EXPECT_FALSE(none.verbose || none.unlimited || none.use_double);
    const CliOptions all = parse_cli_options({"-double", "a.upr", "-unlimited", "-v"});
    EXPECT_TRUE(all.verbose && all.unlimited && all.use_double);
}

// Reading ends at "-list-devices": the later "-sl x" would throw if it were read, and "b" would be
// positional, so a sampling level of 2 and a single positional argument show that nothing after it
// was looked at.
TEST(ParseCliOptions, StopsAtListDevices) {
    const CliOptions options = parse_cli_options({"a.upr", "-sl", "2", "-list-devices", "-sl", "x", "b"});
    EXPECT_TRUE(options.list_devices);
    EXPECT_EQ(options.sampling_level, 2);
    EXPECT_EQ(options.positional, std::vector<std::string>{"a.upr"});
}

// The expected texts are the messages that libstdc++'s stoi puts in its exceptions; 2147483648 is
// one more than the largest int, so it overflows rather than failing to parse.
TEST(ParseCliOptions, BadNumbersThrowTheConversionsMessages) {
    try {
        parse_cli_options({"-sl", "x3", "a.upr"});
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "invalid stoi argument");
    }
    try {
        parse_cli_options({"-tile", "2147483648", "a.upr"});
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "stoi argument out of range");
    }
    // a bad number before "-list-devices" is read first
    EXPECT_THROW(parse_cli_options({"-spp", "", "-list-devices"}), std::invalid_argument);
}

// Parsing does not check ranges; check_option_ranges does. It allows -sl from 0 to 30 and -spp or
// -tile from 0 to 30, with any negative value, down to the smallest int, meaning automatic.
TEST(CheckOptionRanges, RefusesPowersBeyondThirtyBits) {
    struct RangeCase {
        std::vector<std::string> args;
        std::string message;  // empty: accepted
    };
    const std::vector<RangeCase> cases = {
        {{"-sl", "0", "-spp", "30", "-tile", "30"}, ""},
        {{"-sl", "30", "-spp", "-5", "-tile", "-2147483648"}, ""},
        {{"-sl", "-1"}, "-sl -1 is out of range (allowed: 0 to 30)"},
        {{"-sl", "31"}, "-sl 31 is out of range (allowed: 0 to 30)"},
        {{"-spp", "31"}, "-spp 31 is out of range (allowed: 0 to 30, or negative for automatic)"},
        {{"-tile", "2147483647"},
         "-tile 2147483647 is out of range (allowed: 0 to 30, or negative for automatic)"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliOptions options = parse_cli_options(c.args);
        // An empty message marks a case that must be accepted.
        if (c.message.empty()) {
            EXPECT_NO_THROW(check_option_ranges(options));
            continue;
        }
        try {
            check_option_ranges(options);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

// The defaults are set away from what the options give, so each expectation shows a field being
// overwritten rather than kept; for example, precision 1 becomes 0 without "-double".
TEST(ApplyRenderOptions, WritesTheSceneOptions) {
    Scene defaults;
    defaults.precision = 1;
    defaults.unlimited = true;
    defaults.sampling_level = 7;

    Scene plain = defaults;
    apply_render_options(parse_cli_options({"a.upr"}), plain);
    EXPECT_EQ(plain.precision, 0);
    EXPECT_EQ(plain.sampling_level, 0);
    EXPECT_FALSE(plain.unlimited);
    EXPECT_TRUE(plain.samples_per_pass_auto);
    EXPECT_TRUE(plain.tile_size_auto);
    // With the tile size automatic, the log2 tile size still comes out as 8.
    EXPECT_EQ(plain.tile_size_log2, 8);

    Scene given = defaults;
    apply_render_options(parse_cli_options({"-spp", "5", "-double", "-sl", "2", "-tile", "3", "-unlimited"}),
                         given);
    EXPECT_EQ(given.precision, 1);
    EXPECT_EQ(given.sampling_level, 2);
    // The -spp value of 5 is clamped to the sampling level of 2.
    EXPECT_EQ(given.samples_per_pass_log2, 2);  // at most the sampling level
    EXPECT_FALSE(given.samples_per_pass_auto);
    EXPECT_EQ(given.tile_size_log2, 3);
    EXPECT_FALSE(given.tile_size_auto);
    EXPECT_TRUE(given.unlimited);

    Scene spp_alone = defaults;
    apply_render_options(parse_cli_options({"-spp", "3", "-tile", "-1"}), spp_alone);
    // Without "-sl" the sampling level is 0, so the -spp value of 3 is clamped to 0; the negative
    // tile value switches the tile size back to automatic.
    EXPECT_EQ(spp_alone.samples_per_pass_log2, 0);  // one sample per pass without "-sl"
    EXPECT_FALSE(spp_alone.samples_per_pass_auto);
    EXPECT_TRUE(spp_alone.tile_size_auto);
}

// The program name goes into the text exactly as given, spaces and directories included.
TEST(UsageText, NamesTheProgramAsTyped) {
    EXPECT_EQ(usage_text("./bin/my cli"),
              "Usage: ./bin/my cli [-v] [-unlimited] [-double] [-sl N] [-spp N] [-tile N] [-device NAME] "
              "[-list-devices] <input.upr> [output.png]\n");
}

// The name is cut at the last dot anywhere in the path, even inside a directory name. So
// "dir.old/scene" gives "dir_rendered.png", "./scene" cuts at its leading dot and leaves
// "_rendered.png", and a path with no dot keeps its whole text.
TEST(DefaultOutputName, CutsAtTheLastDotOfTheWholePath) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"scene.upr", "scene_rendered.png"},
        {"dir/scene.upr", "dir/scene_rendered.png"},
        {"a.b.upr", "a.b_rendered.png"},
        {"dir.old/scene", "dir_rendered.png"},
        {"./scene", "_rendered.png"},
        {"scene", "scene_rendered.png"},
        {"scene.", "scene_rendered.png"},
        {"", "_rendered.png"},
    };
    for (const auto& [input, output] : cases) {
        EXPECT_EQ(default_output_name(input), output) << input;
    }
}

}  // namespace
