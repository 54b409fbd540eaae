#pragma once
// Enumeration lists (the enum items of a formula's param and func blocks)
// found by name in any letter case, and their items by text, without a scan:
// a formula may hold many lists and many values that name their items.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One list: the position of the first item of each text. The views point
// into the lists that the index was built from, which must outlive it.
using ItemPositions = std::map<std::string_view, size_t>;

// Lists by lower-cased name: of names that differ only in letter case, the
// first in map order wins.
using EnumIndex = std::map<std::string, ItemPositions>;

EnumIndex index_enum_lists(const std::map<std::string, std::vector<std::string>>& enums);

// The list whose name matches `name` in any letter case, or null.
const ItemPositions* find_enum_list(const EnumIndex& index, const std::string& name);

// The position an enumerated value stands for: that of the item it names,
// else the int it reads as (a scene may give the position as a number);
// nothing when it is neither.
std::optional<int64_t> enum_value_position(const ItemPositions& list, const std::string& value);
