#pragma once
// Small string helpers shared by the scene input and the kernel compiler.

#include <string>

// Copy without leading and trailing blanks, tabs, CR and LF.
std::string trim(const std::string& s);

// True when s begins with exactly the bytes of prefix (an empty prefix always matches).
bool starts_with(const std::string& s, const std::string& prefix);

// Copy with ASCII 'A'..'Z' lowered; every other byte unchanged.
std::string to_lower(const std::string& s);
