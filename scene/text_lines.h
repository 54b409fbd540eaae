#pragma once
// Line reading shared by the readers of UF text.

#include <string>

// The pieces of a text between line feeds, one at a time. A last piece without
// a line feed is a line too; the empty piece after a final line feed is not.
// Carriage returns stay in the lines (trimming removes them). Lines are read
// into one string that the caller reuses, so a text of millions of short lines
// never becomes millions of strings.
class LineReader {
public:
    explicit LineReader(const std::string& text) : text_(text) {}

    // The next line into `line`; false, and `line` untouched, at the end.
    bool next(std::string& line);

private:
    const std::string& text_;
    size_t pos_ = 0;
};

// True when `s` is non-empty and its last character is `c`.
bool ends_with_char(const std::string& s, char c);
