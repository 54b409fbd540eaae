/*
 * Checks that the PNG export writes the picture published in RenderState to disk, or reports the
 * failure as text in the state's error fields. It covers the rule for adding the extension, a
 * round trip through stb_image decoding, saving before any picture exists, a missing folder, a
 * failing write and a full disk. Each fixture test works in its own folder under the temp
 * directory, named by process id. The folder is emptied before the test and removed after it, so a
 * leftover file from an earlier run cannot pass a check.
 */
#include "gui/png_export.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/small_tmpfs.h"

namespace fs = std::filesystem;

namespace {

class PngExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lumarin-png-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Publishes a width x height picture whose bytes count up from `seed`.
    void publish(int32_t width, int32_t height, uint8_t seed) {
        // Pixels and size are set together under image_mutex, so the exporter never sees a buffer
        // that disagrees with the size.
        std::lock_guard<std::mutex> lock(state_.image_mutex);
        state_.pixels.resize(size_t(width) * height * 4);
        for (size_t i = 0; i < state_.pixels.size(); ++i) {
            // Every fourth byte, the alpha, is 255. The rest count up by 7 from the seed modulo
            // 256, so a flipped row or swapped channel fails the comparison.
            state_.pixels[i] = i % 4 == 3 ? 255 : uint8_t(seed + i * 7);
        }
        state_.image_width = width;
        state_.image_height = height;
    }
    std::string error() {
        std::lock_guard<std::mutex> lock(state_.error_mutex);
        // Returns an empty string when no error is flagged, so "" means success in the checks.
        return state_.error_flag ? state_.error_message : "";
    }

    static std::string read_bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    fs::path dir_;
    RenderState state_;
};

TEST(PngExtensionTest, AppendsUnlessEndingInLowerCasePng) {
    // Only a lower-case ".png" ending counts. "png" without a dot and ".PNG" both get ".png"
    // appended, ".png" alone is kept, and "" becomes ".png".
    const std::pair<const char*, const char*> cases[] = {
        {"out.png", "out.png"}, {"out", "out.png"},           {"out.PNG", "out.PNG.png"},
        {"a.pn", "a.pn.png"},   {"png", "png.png"},           {".png", ".png"},
        {"", ".png"},           {"/d/x.png", "/d/x.png"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(with_png_extension(in), out) << in;
}

TEST_F(PngExportTest, WritesThePublishedPictureAndDecodesBack) {
    publish(37, 21, 3);
    const std::string path = (dir_ / "shot").string();
    // "shot" has no extension, so the file lands at path + ".png".
    save_png_to(state_, path);
    EXPECT_EQ(error(), "");

    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load((path + ".png").c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    // The whole decoded buffer must equal the published bytes, so rows are written top first with
    // no vertical flip.
    EXPECT_EQ(std::vector<uint8_t>(data, data + w * h * 4), state_.pixels);  // top row first
    stbi_image_free(data);
}

TEST_F(PngExportTest, OnePixelPicture) {
    publish(1, 1, 200);
    const std::string path = (dir_ / "one.png").string();
    save_png_to(state_, path);
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(data[0], 200);
    EXPECT_EQ(data[3], 255);
    stbi_image_free(data);
}

// With no picture published, the message is set and no file is created.
TEST_F(PngExportTest, NothingToSaveBeforeTheFirstPicture) {
    save_png_to(state_, (dir_ / "early.png").string());
    EXPECT_EQ(error(), "Nothing to save yet.");
    EXPECT_FALSE(fs::exists(dir_ / "early.png"));
}

TEST_F(PngExportTest, MissingFolderReportsTheFullPath) {
    publish(4, 4, 0);
    const std::string path = (dir_ / "no" / "such" / "x").string();
    // The error quotes the full path with the appended extension, not the name as typed.
    save_png_to(state_, path);
    EXPECT_EQ(error(), "Failed to write " + path + ".png");
}

TEST_F(PngExportTest, FailedWriteIsReported) {
    // /dev/full accepts the open and fails the write when the buffer is flushed.
    publish(16, 16, 9);
    const fs::path link = dir_ / "full.png";
    // The link's name already ends in ".png", so nothing is appended and the write goes through to
    // /dev/full.
    fs::create_symlink("/dev/full", link);
    save_png_to(state_, link.string());
    EXPECT_EQ(error(), "Failed to write " + link.string());
    EXPECT_FALSE(write_png_file("/dev/full", state_.pixels, 16, 16));
}

TEST_F(PngExportTest, AFullDiskKeepsTheOldPicture) {
    SmallTmpfs disk;
    // Mounting a small tmpfs needs privileges the test may lack, so the test is skipped with the
    // reason instead of failing.
    if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
    const std::string path = (disk.path() / "shot.png").string();
    publish(8, 8, 1);
    save_png_to(state_, path);
    ASSERT_EQ(error(), "");
    const std::string old_png = read_bytes(path);
    ASSERT_TRUE(disk.fill());
    const std::vector<std::string> before = names_in(disk.path());

    publish(64, 64, 2);
    save_png_to(state_, path);

    EXPECT_EQ(error(), "Failed to write " + path);
    EXPECT_EQ(read_bytes(path), old_png);
    // The directory listing is unchanged after the failed save, so no partial or temporary file is
    // left beside the old picture.
    EXPECT_EQ(names_in(disk.path()), before);
}

TEST_F(PngExportTest, InconsistentSizeIsNotWritten) {
    // Twelve bytes cannot hold a 2 × 2 RGBA picture, which needs 16. An empty 0 × 0 picture is
    // refused too, and neither call may create a file.
    EXPECT_FALSE(write_png_file((dir_ / "bad.png").string(), std::vector<uint8_t>(12), 2, 2));
    EXPECT_FALSE(write_png_file((dir_ / "bad.png").string(), {}, 0, 0));
    EXPECT_FALSE(fs::exists(dir_ / "bad.png"));
}

}  // namespace
