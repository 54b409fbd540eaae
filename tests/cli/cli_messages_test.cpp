// lumarin-cli quoting names and paths that hold control bytes or malformed
// UTF-8: its "Error:" and "Warning:" lines show each such byte as \xHH, so
// that nothing a terminal would act on (ESC sequences, bells, cursor moves)
// reaches it. No OpenCL driver is used.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace {

// Whether glibc's converter reads all of `text` as UTF-8, which it does not
// for stray, truncated or overlong sequences and encoded surrogates.
bool is_utf8(const std::string& text) {
    const iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    std::string in = text;
    std::vector<char> out(4 * text.size() + 4);
    char* in_next = in.data();
    size_t in_left = in.size();
    char* out_next = out.data();
    size_t out_left = out.size();
    const bool whole = iconv(converter, &in_next, &in_left, &out_next, &out_left) != static_cast<size_t>(-1);
    iconv_close(converter);
    return whole && in_left == 0;
}

TEST(CliMessages, QuotedBytesAreShownEscaped) {
    TempFolder folder;
    TempFolder no_vendors;
    const std::vector<std::string> no_driver = {"OCL_ICD_VENDORS=" + no_vendors.path(), "OCL_ICD_FILENAMES=",
                                                "LUMARIN_FORMULAS="};
    folder.write("disc.ufm", "Disc {\ninit:\n  z = #pixel\nloop:\n  z = z\nbailout:\n  |z| < 1\n}\n");
    const std::string searched =
        "' not found (layer 1/1). Searched scene dir '" + folder.path() +
        "', $LUMARIN_FORMULAS, exe-adjacent UF_formulas/, and ./UF_formulas/. Use the GUI's File -> Download UF "
        "formulas to fetch the database.\n";
    struct Case {
        const char* what;
        std::string name;  // of the scene file in the folder
        std::string text;  // of the scene file; none when empty
        std::string err;
    };
    const Case cases[] = {
        {"formula and file name", "formula.upr",
         "S {\nlayer:\nformula:\n  filename=\"f\x01\x7f.ufm\" entry=\"Fo\x1b]0;t\x07\xc3o\"\n}\n",
         "Error: formula entry 'f\\x01\\x7f.ufm:Fo\\x1b]0;t\\x07\\xc3o" + searched},
        {"colouring entry name", "colour.upr",
         "S {\nfractal:\n  width=8 height=8\nlayer:\nformula:\n  filename=\"disc.ufm\" entry=\"Disc\"\n"
         "outside:\n  filename=\"gone.ucl\" entry=\"Ba\x1b[31msic\x80\"\n}\n",
         "Warning: layer 1/1: outside colouring 'gone.ucl:Ba\\x1b[31msic\\x80': file not found; left out\n"
         "Error: no OpenCL platforms found\n"},
        // A carriage return is escaped also right before a line feed.
        {"scene path and entry name", "sc\x1b[2J\xff\xe9\r\n.upr", "S\x1b[31m\xed\xa0\x80 {\nfractal:\n  width=64",
         "Warning: the scene file '" + folder.path() + "/sc\\x1b[2J\\xff\\xe9\\x0d\n.upr' ends inside entry "
         "'S\\x1b[31m\\xed\\xa0\\x80'; what followed the cut is missing\n"
         "Error: no layers parsed from " + folder.path() + "/sc\\x1b[2J\\xff\\xe9\\x0d\n.upr\n"},
        {"missing scene", "gone\x1b[2J\xc3\xa9\r.\r\nupr", "",
         "Error: cannot open " + folder.path() + "/gone\\x1b[2J\xc3\xa9\\x0d.\\x0d\nupr\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string scene = c.text.empty() ? folder.file(c.name) : folder.write(c.name, c.text);
        const CliRun run = run_lumarin_cli({scene}, folder.path(), no_driver);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(first_control_byte(run.err), "");
        EXPECT_EQ(first_control_byte(run.out), "");
        EXPECT_TRUE(is_utf8(run.err));
        EXPECT_NE(run.err.find("\\x1b"), std::string::npos);
        EXPECT_EQ(run.exit_code, 1);
    }
}

}  // namespace
