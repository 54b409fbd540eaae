/*
 * Tests the settings file: where its path comes from, how its lines are read, how values are
 * limited to the controls' ranges, what a save writes and how saving fails. The fixture points
 * XDG_CONFIG_HOME at a per-process temporary folder, so every read and write lands in
 * dir_/lumarin/settings.conf unless a test moves the variables itself. A round trip runs
 * save_settings(settings_from_ui(ui)), then load_settings(), then apply_settings() into a fresh
 * UiSettings.
 */
#include "gui/settings_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/small_tmpfs.h"

namespace fs = std::filesystem;

namespace {

// Points XDG_CONFIG_HOME at a fresh folder and restores the environment after.
class SettingsFileTest : public ::testing::Test {
protected:
    // Presence is saved apart from the value because an unset variable and an empty one resolve
    // differently: an empty XDG_CONFIG_HOME falls back to HOME, and an empty HOME yields no path.
    void SetUp() override {
        saved_xdg_ = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
        had_xdg_ = getenv("XDG_CONFIG_HOME") != nullptr;
        saved_home_ = getenv("HOME") ? getenv("HOME") : "";
        had_home_ = getenv("HOME") != nullptr;
        // The process id keeps concurrent test processes apart, and remove_all first clears
        // anything a crashed earlier run left behind.
        dir_ = fs::temp_directory_path() / ("lumarin-settings-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    // HOME is restored too, because several tests set or unset it.
    void TearDown() override {
        restore("XDG_CONFIG_HOME", had_xdg_, saved_xdg_);
        restore("HOME", had_home_, saved_home_);
        fs::remove_all(dir_);
    }
    static void restore(const char* name, bool had, const std::string& value) {
        if (had) setenv(name, value.c_str(), 1);
        else unsetenv(name);
    }
    // Binary mode writes the text byte for byte, so a "\r\n" line reaches the parser unchanged.
    void write_file(const std::string& text) {
        fs::create_directories(dir_ / "lumarin");
        std::ofstream(dir_ / "lumarin" / "settings.conf", std::ios::binary) << text;
    }
    std::string read_file() {
        std::ifstream in(dir_ / "lumarin" / "settings.conf", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
    std::string saved_xdg_, saved_home_;
    bool had_xdg_ = false, had_home_ = false;
};

TEST_F(SettingsFileTest, PathFollowsXdgConfigHomeThenHome) {
    setenv("XDG_CONFIG_HOME", "/x", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(settings_file_path(), "/x/lumarin/settings.conf");
    // An empty XDG_CONFIG_HOME counts as unset, so the path falls back to HOME/.config.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(settings_file_path(), "/h/.config/lumarin/settings.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_file_path(), "/h/.config/lumarin/settings.conf");
    // An empty HOME gives an empty path, just as an unset one does.
    setenv("HOME", "", 1);
    EXPECT_EQ(settings_file_path(), "");
    unsetenv("HOME");
    EXPECT_EQ(settings_file_path(), "");
}

TEST_F(SettingsFileTest, NoUsablePathGivesDefaultsAndWritesNothing) {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_TRUE(load_settings().empty());
    UiSettings ui;
    apply_settings(load_settings(), ui);
    EXPECT_EQ(ui.sampling_level, 4);
    EXPECT_EQ(ui.samples_per_pass_log2, 0);
    EXPECT_EQ(ui.tile_size_log2, 6);
    EXPECT_EQ(ui.precision, 0);
    EXPECT_EQ(ui.device_name, "");
    // With no path, the save must create nothing, so dir_ stays empty.
    save_settings(settings_from_ui(ui));
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(SettingsFileTest, ParsesLinesAsWritten) {
    write_file(
        "sampling_level=7\n"
        "sampling_level=3\r\n"
        "no equals sign\n"
        "\n"
        "precision= double\n"
        "device_name=My GPU \n"
        "weird=a=b\n"
        "Tile_size_log2=5\n");
    // The later of two duplicate keys wins ("7" then "3" gives "3") and a trailing "\r" is
    // dropped. Spaces around values are kept, a line splits at its first '=' so "weird=a=b" gives
    // "a=b", and a line without '=' is skipped.
    const SettingsMap settings = load_settings();
    EXPECT_EQ(settings.at("sampling_level"), "3");
    EXPECT_EQ(settings.at("precision"), " double");
    EXPECT_EQ(settings.at("device_name"), "My GPU ");
    EXPECT_EQ(settings.at("weird"), "a=b");
    EXPECT_EQ(settings.count("no equals sign"), 0u);
    EXPECT_EQ(setting_or_default(settings, "tile_size_log2", "6"), "6");  // keys are case-sensitive

    UiSettings ui;
    apply_settings(settings, ui);
    EXPECT_EQ(ui.sampling_level, 3);
    EXPECT_EQ(ui.precision, 0);  // only exactly "double" means double
    EXPECT_EQ(ui.device_name, "My GPU ");
    // "Tile_size_log2" differs in case, so the tile size keeps its default of 6.
    EXPECT_EQ(ui.tile_size_log2, 6);
}

TEST_F(SettingsFileTest, PresentEmptyValueWinsOverDefault) {
    EXPECT_EQ(setting_or_default({{"device_name", ""}}, "device_name", "x"), "");
    EXPECT_EQ(setting_or_default({}, "device_name", "x"), "x");
}

TEST_F(SettingsFileTest, PrecisionNeedsExactDouble) {
    for (const auto& [text, expected] : std::vector<std::pair<std::string, int>>{
             {"double", 1}, {"Double", 0}, {"double ", 0}, {"single", 0}, {"", 0}}) {
        UiSettings ui;
        apply_settings({{"precision", text}}, ui);
        EXPECT_EQ(ui.precision, expected) << "'" << text << "'";
    }
}

// Leading blanks and a sign are accepted and parsing stops at the first non-digit; out-of-range
// numbers saturate, so "99999999999" gives INT32_MAX.
TEST_F(SettingsFileTest, NumbersReadLikeAtol) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"12", 12},       {"  7", 7},     {"\t-3", -3},  {"+5", 5},
        {"9abc", 9},      {"abc", 0},     {"", 0},       {"- 4", 0},
        {"99999999999", INT32_MAX},       {"-99999999999", INT32_MIN},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(read_setting_int(text), expected) << "'" << text << "'";
}

TEST_F(SettingsFileTest, ValuesAreLimitedToTheControlsRanges) {
    struct Case {
        std::string level, per_pass, tile;
        int32_t want_level, want_per_pass, want_tile;
    };
    // Sampling level is held to 0..14, tile size to 4..8, and samples per pass to 0..sampling
    // level: the row "3","5" gives 3 samples per pass. Unparsable text reads as 0 before the
    // limits are applied.
    const std::vector<Case> cases = {
        {"99", "99", "99", 14, 14, 8},
        {"-5", "-1", "0", 0, 0, 4},
        {"3", "5", "4", 3, 3, 4},
        {"x", "", "8", 0, 0, 8},
        {"99999999999", "2", "7", 14, 2, 7},
    };
    for (const Case& c : cases) {
        UiSettings ui;
        apply_settings({{"sampling_level", c.level}, {"samples_per_pass_log2", c.per_pass},
                        {"tile_size_log2", c.tile}},
                       ui);
        EXPECT_EQ(ui.sampling_level, c.want_level) << c.level;
        EXPECT_EQ(ui.samples_per_pass_log2, c.want_per_pass) << c.per_pass;
        EXPECT_EQ(ui.tile_size_log2, c.want_tile) << c.tile;
    }
}

TEST_F(SettingsFileTest, WritesTheFiveKeysInOrderAndDropsOthers) {
    write_file("foo=bar\nsampling_level=2\n");
    UiSettings ui;
    ui.sampling_level = 5;
    ui.samples_per_pass_log2 = 1;
    ui.tile_size_log2 = 7;
    ui.precision = 1;
    save_settings(settings_from_ui(ui));
    // The five keys come out in alphabetical order. The unknown "foo" is not carried over, and an
    // empty device name is still written as "device_name=".
    EXPECT_EQ(read_file(),
              "device_name=\nprecision=double\nsamples_per_pass_log2=1\nsampling_level=5\n"
              "tile_size_log2=7\n");
}

TEST_F(SettingsFileTest, CreatesMissingFoldersAndRoundTrips) {
    setenv("XDG_CONFIG_HOME", (dir_ / "a" / "b").c_str(), 1);
    UiSettings ui;
    ui.sampling_level = 9;
    ui.samples_per_pass_log2 = 2;
    ui.tile_size_log2 = 5;
    ui.device_name = "pthread-Some CPU";
    save_settings(settings_from_ui(ui));
    UiSettings back;
    apply_settings(load_settings(), back);
    EXPECT_EQ(back.sampling_level, 9);
    EXPECT_EQ(back.samples_per_pass_log2, 2);
    EXPECT_EQ(back.tile_size_log2, 5);
    EXPECT_EQ(back.precision, 0);
    EXPECT_EQ(back.device_name, "pthread-Some CPU");
}

TEST_F(SettingsFileTest, AFullDiskLeavesTheOldFileAsItWas) {
    SmallTmpfs disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
    setenv("XDG_CONFIG_HOME", disk.path().c_str(), 1);
    const fs::path folder = disk.path() / "lumarin";
    fs::create_directories(folder);
    const std::string old_text = "device_name=My GPU\nsampling_level=7\nfoo=bar\n";
    std::ofstream(folder / "settings.conf", std::ios::binary) << old_text;
    // fill() takes the disk's free space, so writing the new file must fail. Comparing the
    // folder's file names afterwards shows that no partial or extra file was left behind.
    ASSERT_TRUE(disk.fill());
    const std::vector<std::string> before = names_in(folder);

    save_settings(settings_from_ui(UiSettings{}));

    std::ifstream in(folder / "settings.conf", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), old_text);
    EXPECT_EQ(names_in(folder), before);
}

TEST_F(SettingsFileTest, UnwritableFolderIsSilent) {
    std::ofstream(dir_ / "plainfile") << "x";
    // XDG_CONFIG_HOME names a plain file, so the settings folder cannot be created. The save fails
    // without a report, and the load then finds nothing.
    setenv("XDG_CONFIG_HOME", (dir_ / "plainfile").c_str(), 1);
    save_settings(settings_from_ui(UiSettings{}));
    EXPECT_TRUE(load_settings().empty());
}

}  // namespace
