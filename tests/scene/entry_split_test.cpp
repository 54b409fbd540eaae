#include "scene/entry_split.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "compressed_block.h"
#include "tests/support/corpus_folder.h"

namespace {

std::string error_of(const std::string& body) {
    try {
        decode_entry_body(body);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(SplitEntries, NamesAndBodies) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Case cases[] = {
        {"A {x} B {y}", {{"A", "x"}, {"B", "y"}}},
        {"A {x {y} z}", {{"A", "x {y} z"}}},
        {"{x}", {{"", "x"}}},
        {"no braces at all", {}},
        {"  Name \r\n{\r\n a=1\r\n}\r\ntrailing text", {{"Name", "\r\n a=1\r\n"}}},
        {"A {}", {{"A", ""}}},
        // Comment lines between entries are not part of the next name, and
        // their braces do not open an entry.
        {"; note\nB {y}", {{"B", "y"}}},
        {"A {x}\n; about B {not an entry}\n  ;another\r\nB {y}", {{"A", "x"}, {"B", "y"}}},
        {"A {x} ; end of A {z}\nB {y}", {{"A", "x"}, {"B", "y"}}},
        // Braces after a ';' outside quotes, to the end of the line, are
        // comment text: they neither close nor nest the entry.
        {"A {\n x = 1 ; N{N[(x-1/y)^j-1]} ,x]-x,y}-y\n}\nB {y}",
         {{"A", "\n x = 1 ; N{N[(x-1/y)^j-1]} ,x]-x,y}-y\n"}, {"B", "y"}}},
        {"A {\n;}}}\nx\n}\nB {y}", {{"A", "\n;}}}\nx\n"}, {"B", "y"}}},
        {"A ; not {here}\n{x}", {{"A", "x"}}},
        // A ';' inside a quoted value is no comment; quotes end with the line.
        {"S {\ncredits=\"a;b\" }\nT {y}", {{"S", "\ncredits=\"a;b\" "}, {"T", "y"}}},
        {"S {\nq=\"open\n; {\n}\nT {y}", {{"S", "\nq=\"open\n; {\n"}, {"T", "y"}}},
        // Without a closing brace the entry keeps the whole rest of the text.
        {"A {x", {{"A", "x"}}},
        {"A {xyz", {{"A", "xyz"}}},
        {"A {", {{"A", ""}}},
        {"A {x {y}", {{"A", "x {y}"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<FormulaEntry> entries = split_entries(c.text);
        ASSERT_EQ(entries.size(), c.entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, c.entries[i].first);
            EXPECT_EQ(entries[i].body, c.entries[i].second);
        }
    }
}

// A text that ends before an entry's closing brace marks that entry, and only
// it, as cut short.
TEST(SplitEntries, MarksAnEntryCutShort) {
    const struct {
        const char* text;
        std::vector<bool> closed;
    } cases[] = {
        {"A {x} B {y}", {true, true}},
        {"A {x} B {y", {true, false}},
        {"A {x {y}", {false}},
        {"A {", {false}},
        {"A {x ; }\n", {false}},  // the brace of a comment closes nothing
        {"A {x}\n; B {\n", {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<bool> closed;
        for (const FormulaEntry& entry : split_entries(c.text)) closed.push_back(entry.closed);
        EXPECT_EQ(closed, c.closed);
    }
}

// Text before the first entry is searched line by line, each line once; a
// search from every line to the next brace would read 32 MiB 16 million times.
TEST(SplitEntries, ManyLinesWithoutEntries) {
    std::string text;
    for (int i = 0; i < (1 << 24); ++i) text += "x\n";
    EXPECT_TRUE(split_entries(text).empty());
}

TEST(SplitEntries, RealFormulaFilesWithLeadingComments) {
    const std::string corpus = corpus_folder_or_skip();
    if (corpus.empty()) return;
    const std::vector<FormulaEntry> ufm = split_entries(read_corpus_file(corpus, "gnj-pub-ntfl.ufm"));
    ASSERT_EQ(ufm.size(), 1u);
    EXPECT_EQ(ufm[0].name, "ntfl-trad-canonical-zpowerk");
    EXPECT_NE(ufm[0].body.find("bailout:"), std::string::npos);

    const std::vector<FormulaEntry> ucl = split_entries(read_corpus_file(corpus, "gnj-pub-basic.ucl"));
    ASSERT_EQ(ucl.size(), 1u);
    EXPECT_EQ(ucl[0].name, "gnj-angle-basic-01");
    EXPECT_NE(ucl[0].body.find("final:"), std::string::npos);
}

TEST(DecodeBase64Le, LittleEndianPackingAndFinalGroups) {
    EXPECT_EQ(decode_base64_le("BAAA"), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(decode_base64_le("BAAA=="), (std::vector<uint8_t>{1, 0, 0}));
    EXPECT_EQ(decode_base64_le("////"), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(decode_base64_le("BAAAB"), (std::vector<uint8_t>{1, 0, 0}));          // lone char: nothing
    EXPECT_EQ(decode_base64_le("BAAA/D"), (std::vector<uint8_t>{1, 0, 0, 255}));   // 63 + 3*64 = 255
    EXPECT_EQ(decode_base64_le("BAAAABE"), (std::vector<uint8_t>{1, 0, 0, 64, 64}));
    EXPECT_TRUE(decode_base64_le("").empty());
    const std::string bytes = "any bytes\x01\xff\x80";
    const std::vector<uint8_t> decoded = decode_base64_le(encode_base64_le(bytes));
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), bytes);
}

TEST(DecodeEntryBody, PlainBodiesPassUnchanged) {
    EXPECT_EQ(decode_entry_body("  plain text"), "  plain text");
    EXPECT_EQ(decode_entry_body(""), "");
    EXPECT_EQ(decode_entry_body(" :"), " :");
    EXPECT_EQ(decode_entry_body(": :x"), ": :x");
}

TEST(DecodeEntryBody, UnpacksCompressedBlocks) {
    const std::string text = "layer:\n  mapping:\n  center=0/0 magn=1\n";
    EXPECT_EQ(decode_entry_body(compressed_body(zlib_compress(text))), text);

    // Unpacking far beyond twelve times the packed size grows the buffer.
    const std::string long_text(200000, 'a');
    EXPECT_EQ(decode_entry_body(compressed_body(zlib_compress(long_text))), long_text);

    // Bytes after the end of the stream are ignored.
    EXPECT_EQ(decode_entry_body(compressed_body(zlib_compress(text) + "junk")), text);

    const std::vector<FormulaEntry> entries =
        split_entries("Packed {" + compressed_body(zlib_compress(text)) + "}\r\nPlain {x}");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Packed");
    EXPECT_EQ(entries[0].body, text);
    EXPECT_EQ(entries[1].body, "x");
}

TEST(DecodeEntryBody, BrokenBlocksGiveTheirMessages) {
    const std::string stream = zlib_compress("some formula text that is long enough to cut");
    std::string corrupt = stream;
    corrupt[0] = 0x78;
    corrupt[1] = 0x9c;
    corrupt[2] = static_cast<char>(0xff);  // reserved block type: invalid deflate data
    const struct {
        std::string body;
        const char* message;
    } cases[] = {
        {":: ", "compressed UF block too short"},
        {"::====", "compressed UF block too short"},
        {"::BAAAB", "compressed UF block too short"},
        {"::BA*A", "invalid base64 character in compressed block"},
        {"::BAAABA*", "invalid base64 character in compressed block"},
        {"::BAAA=BAA", "invalid base64 character in compressed block"},
        {compressed_body(stream.substr(0, stream.size() / 2)), "zlib inflate failed (rc=-5)"},
        {compressed_body(corrupt), "zlib inflate failed (rc=-3)"},
        {compressed_body("not a zlib stream"), "zlib inflate failed (rc=-3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(error_of(c.body), c.message);
    }
    // A failing entry abandons the whole file.
    EXPECT_THROW(split_entries("A {x} B {::BA*A} C {y}"), std::runtime_error);
}

TEST(DecodeEntryBody, RefusesBlocksThatUnpackBeyondTheLimit) {
    // About 300 MB of zeros packs into a few hundred kilobytes.
    EXPECT_EQ(error_of(compressed_body(zlib_compress_repeated('\0', 300))),
              "compressed UF block unpacks to more than 268435456 bytes");
}

// Each entry stays below the limit of one block, together they do not.
TEST(SplitEntries, RefusesFilesWhoseEntriesUnpackBeyondTheLimit) {
    const std::string entry = "{" + compressed_body(zlib_compress_repeated('\n', 100)) + "}\n";
    EXPECT_EQ(split_entries("A " + entry + "B " + entry).size(), 2u);
    try {
        split_entries("A " + entry + "B " + entry + "C " + entry);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the entries of one file unpack to more than 268435456 bytes");
    }
}
