/*
 * Finds enumeration lists by lower-cased name and turns a parameter's value into the position it
 * stands for. find_item_positions places wanted texts in one scan of a list; enum_value_position
 * reads its result, falling back to the value as an int. chosen_item runs the scan twice: once to
 * place the value, once to check that the item found is the first of its text.
 */
#include "scene/enum_index.h"

#include <stdexcept>

#include "scene/number_conversion.h"
#include "scene/string_utils.h"

EnumListsByName index_enum_names(const std::map<std::string, EnumList>& enums) {
    EnumListsByName lists;
    for (const auto& [name, items] : enums) lists.emplace(to_lower(name), &items);
    return lists;
}

const EnumList* find_enum_list(const EnumListsByName& lists, const std::string& name) {
    const auto it = lists.find(to_lower(name));
    return it == lists.end() ? nullptr : it->second;
}

void find_item_positions(const EnumList& items, ItemPositions& positions) {
    size_t unplaced = positions.size();
    // Every text is reset to npos first; the check below then lets only the first equal item set a
    // position, and the scan ends once each text is placed.
    for (auto& entry : positions) entry.second = std::string::npos;
    for (size_t i = 0; i < items.size() && unplaced > 0; ++i) {
        const auto it = positions.find(items[i]);
        if (it != positions.end() && it->second == std::string::npos) {
            it->second = i;
            --unplaced;
        }
    }
}

std::optional<int64_t> enum_value_position(const ItemPositions& positions, const std::string& value) {
    const auto item = positions.find(value);
    if (item != positions.end() && item->second != std::string::npos) return static_cast<int64_t>(item->second);
    try {
        // A value naming no item is read as a number: "2" in a list without an item "2" stands for
        // position 2.
        return parse_int32(value);
    } catch (const std::logic_error&) {  // invalid_argument or out_of_range
        return std::nullopt;
    }
}

std::optional<std::string_view> chosen_item(const EnumList& items, const std::string& value) {
    ItemPositions positions{{value, 0}};
    find_item_positions(items, positions);
    const std::optional<int64_t> position = enum_value_position(positions, value);
    // Out of range gives nothing: with 3 items, "3" or "-1" chooses none.
    if (!position || *position < 0 || static_cast<uint64_t>(*position) >= items.size()) return std::nullopt;
    const std::string& item = items[static_cast<size_t>(*position)];
    ItemPositions first{{item, 0}};
    find_item_positions(items, first);
    // With items {"a","b","a"} and value "2", position 2 holds "a", but "a" first stands at 0, so
    // nothing is chosen.
    if (first.begin()->second != static_cast<size_t>(*position)) return std::nullopt;
    return std::string_view(item);
}
