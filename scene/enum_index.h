#pragma once
// Enumeration lists (the enum items of a formula's param and func blocks)
// found by name in any letter case, and the positions that parameter values
// stand for. Nothing here indexes the items of a list: a list may hold
// millions, and each layer holds its own copy, so a value is placed by one
// pass over its list.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using EnumList = std::vector<std::string>;

// Lists by lower-cased name: of names that differ only in letter case, the
// first in map order wins.
using EnumListsByName = std::map<std::string, const EnumList*>;

EnumListsByName index_enum_names(const std::map<std::string, EnumList>& enums);

// The list whose name matches `name` in any letter case, or null.
const EnumList* find_enum_list(const EnumListsByName& lists, const std::string& name);

// Texts to place in one list, each with the position of the first item equal
// to it, or npos when no item is.
using ItemPositions = std::map<std::string_view, size_t>;

// Places every text of `positions` in one pass over `items`.
void find_item_positions(const EnumList& items, ItemPositions& positions);

// The position an enumerated value stands for, `value` having been placed in
// `positions`: that of the item it names, else the int it reads as (a scene
// may give the position as a number); nothing when it is neither.
std::optional<int64_t> enum_value_position(const ItemPositions& positions, const std::string& value);

// The item that a static condition's comparison with the value of an
// enumerated parameter must name to hold: the item at the position the value
// stands for, provided no earlier item has the same text (an item compares by
// its first position). Nothing when the value chooses no item.
std::optional<std::string_view> chosen_item(const EnumList& items, const std::string& value);
