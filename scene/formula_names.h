#pragma once
// Containers of formula names. The formula language does not tell letter case
// apart in any name: "Zz", "zz" and "ZZ" are one variable, "@Bailout" is the
// parameter the scene writes as p_bailout. A set or map keyed by such names
// orders them with NameLess, and finds every spelling under the one it holds.

#include <map>
#include <set>
#include <string>

// Compares two names byte by byte with ASCII 'A'..'Z' taken as 'a'..'z'.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

using NameSet = std::set<std::string, NameLess>;

template <typename Value>
using NameMap = std::map<std::string, Value, NameLess>;
