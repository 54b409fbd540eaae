#pragma once
// Small string helpers shared by the scene input and the kernel compiler.

#include <string>

// Copy without leading and trailing blanks, tabs, CR and LF.
std::string trim(const std::string& s);

// Drops trailing blanks, tabs, CR and LF in place: on a line that grows
// piece by piece, trimming a copy would cost the whole line each time.
void trim_end(std::string& s);

// True when s begins with exactly the bytes of prefix (an empty prefix always matches).
bool starts_with(const std::string& s, const std::string& prefix);

// Copy with ASCII 'A'..'Z' lowered; every other byte unchanged.
std::string to_lower(const std::string& s);

// `text` as a refusal quotes it: its first 60 bytes and "..." when it is
// longer.
std::string shortened(const std::string& text);

// Copy that a terminal or a text widget shows as plain text: every byte below
// 0x20, 0x7F, the two bytes of each C1 control U+0080..U+009F, and every
// byte that is not part of well-formed UTF-8 becomes "\x" and two lower-case
// hex digits. Line feeds are kept, so that a message of several lines keeps
// its lines; a carriage return is escaped even right before one, since in a
// path or name quoted within a line it would return the terminal's cursor.
std::string printable_text(const std::string& text);
