// Replacing a file through a temporary one: the new content arrives whole,
// a failure leaves the folder as it was, links and devices are respected.

#include "scene/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

#include "tests/scene/temp_folder.h"
#include "tests/support/small_tmpfs.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AtomicWriteTest, CreatesAndReplacesAFileKeepingItsPermissions) {
    TempFolder folder;
    const fs::path file = fs::path(folder.path()) / "settings.conf";
    ASSERT_TRUE(write_file_atomically(file, std::string("first\0line\n", 11)));
    EXPECT_EQ(read_file(file), std::string("first\0line\n", 11));

    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(write_file_atomically(file, "second"));
    EXPECT_EQ(read_file(file), "second");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"settings.conf"});
}

TEST(AtomicWriteTest, ThroughALinkTheLinkedFileIsReplaced) {
    TempFolder folder;
    const fs::path real = folder.write("dotfiles/settings.conf", "old");
    const fs::path link = fs::path(folder.path()) / "settings.conf";
    fs::create_symlink(real, link);

    ASSERT_TRUE(write_file_atomically(link, "new"));

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), "new");
    EXPECT_EQ(names_in(real.parent_path()), std::vector<std::string>{"settings.conf"});
}

TEST(AtomicWriteTest, AFailureLeavesTheFolderAsItWas) {
    TempFolder folder;
    folder.write("kept.txt", "kept");
    fs::create_directories(fs::path(folder.path()) / "a folder");
    const std::vector<std::string> before = names_in(folder.path());
    for (const char* name : {"no such folder/x.png", "a folder"}) {
        EXPECT_FALSE(write_file_atomically(fs::path(folder.path()) / name, "data")) << name;
        EXPECT_EQ(names_in(folder.path()), before) << name;
    }
    EXPECT_TRUE(fs::is_empty(fs::path(folder.path()) / "a folder"));
    EXPECT_EQ(read_file(fs::path(folder.path()) / "kept.txt"), "kept");
}

TEST(AtomicWriteTest, AFullDiskKeepsTheOldContent) {
    SmallTmpfs disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
    const fs::path file = disk.path() / "picture.png";
    ASSERT_TRUE(write_file_atomically(file, "old picture"));
    ASSERT_TRUE(disk.fill());
    const std::vector<std::string> before = names_in(disk.path());

    EXPECT_FALSE(write_file_atomically(file, std::string(8192, 'n')));

    EXPECT_EQ(read_file(file), "old picture");
    EXPECT_EQ(names_in(disk.path()), before);
}

// A device has no content to keep: it is written, never replaced by a file.
// Private nodes of the null and full devices stand in for /dev/null and
// /dev/full, which a faulty rename as root would destroy for everyone.
TEST(AtomicWriteTest, DevicesAreWrittenInPlace) {
    TempFolder folder;
    struct Case {
        const char* name;
        unsigned minor;
        bool written;
    };
    for (const Case& c : {Case{"null", 3, true}, Case{"full", 7, false}}) {
        const fs::path node = fs::path(folder.path()) / c.name;
        if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)) != 0)
            GTEST_SKIP() << "cannot make device nodes here";
        EXPECT_EQ(write_file_atomically(node, "bytes"), c.written) << c.name;
        EXPECT_TRUE(fs::is_character_file(node)) << c.name;
    }
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"full", "null"}));
}

}  // namespace
