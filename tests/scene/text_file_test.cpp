/*
 * Tests read_text_file and file_kind on files made in a TempFolder. Regular files are read whole,
 * missing paths and folders make read_text_file return false, and devices, FIFOs, links to devices
 * and oversized files make it throw. The read_error helper captures the message of that throw so
 * it can be compared.
 */
#include "scene/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "temp_folder.h"

namespace {

// Turns a thrown runtime_error into its message; "no error" covers a call that returned, whether
// true or false.
std::string read_error(const std::string& path) {
    std::string text;
    try {
        read_text_file(path, text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(TextFile, ReadsRegularFilesWhole) {
    TempFolder temp;
    // The length 9 is given explicitly so the embedded NUL is kept: A, space, {, NUL, x, }, CR,
    // LF, 0xff.
    const std::string content("A {\0x}\r\n\xff", 9);
    // Starts as "old" so the checks show that a read replaces the text rather than appending to
    // it.
    std::string text = "old";
    ASSERT_TRUE(read_text_file(temp.write("a.upr", content), text));
    EXPECT_EQ(text, content);
    ASSERT_TRUE(read_text_file(temp.write("empty.upr", ""), text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(file_kind(temp.path() + "/a.upr"), FileKind::Regular);
}

TEST(TextFile, MissingFilesAndFoldersAreNotRead) {
    TempFolder temp;
    std::string text;
    EXPECT_FALSE(read_text_file(temp.path() + "/missing.upr", text));
    EXPECT_FALSE(read_text_file(temp.path(), text));
    EXPECT_EQ(file_kind(temp.path() + "/missing.upr"), FileKind::Missing);
    EXPECT_EQ(file_kind(temp.path()), FileKind::Folder);
}

// A device would be read forever and a FIFO would wait for a writer forever.
TEST(TextFile, RefusesFilesThatAreNotRegular) {
    TempFolder temp;
    const std::string fifo = temp.path() + "/pipe.ufm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = temp.path() + "/zero.ufm";
    std::filesystem::create_symlink("/dev/zero", link);
    // The link to /dev/zero is judged by its target, so it counts as Other rather than as a link.
    for (const std::string& path : {std::string("/dev/zero"), fifo, link}) {
        EXPECT_EQ(file_kind(path), FileKind::Other) << path;
        EXPECT_EQ(read_error(path), path + " is not a regular file");
    }
}

TEST(TextFile, RefusesFilesLargerThanTheLimit) {
    TempFolder temp;
    // Sparse: no disk space is taken.
    const std::string path = temp.write("big.upr", "");
    // One byte over the limit is refused, while exactly max_text_file_size is read below, so the
    // limit is inclusive.
    std::filesystem::resize_file(path, max_text_file_size + 1);
    EXPECT_EQ(read_error(path), path + " is larger than the limit of 64 MiB");
    std::filesystem::resize_file(path, max_text_file_size);
    std::string text;
    EXPECT_TRUE(read_text_file(path, text));
    EXPECT_EQ(text.size(), max_text_file_size);
}

}  // namespace
