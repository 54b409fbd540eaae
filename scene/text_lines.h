#pragma once
// Line splitting shared by the readers of UF text.

#include <string>
#include <vector>

// The pieces of `text` between line feeds. A last piece without a line feed is
// a line too; the empty piece after a final line feed is not. Carriage returns
// stay in the lines (trimming removes them).
std::vector<std::string> split_lines(const std::string& text);

// True when `s` is non-empty and its last character is `c`.
bool ends_with_char(const std::string& s, char c);
