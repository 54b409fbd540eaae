#include "scene/enum_index.h"

#include <stdexcept>

#include "scene/number_conversion.h"
#include "scene/string_utils.h"

EnumIndex index_enum_lists(const std::map<std::string, std::vector<std::string>>& enums) {
    EnumIndex index;
    for (const auto& [name, items] : enums) {
        const auto [it, inserted] = index.try_emplace(to_lower(name));
        if (!inserted) continue;
        for (size_t i = 0; i < items.size(); ++i) it->second.try_emplace(items[i], i);
    }
    return index;
}

const ItemPositions* find_enum_list(const EnumIndex& index, const std::string& name) {
    const auto it = index.find(to_lower(name));
    return it == index.end() ? nullptr : &it->second;
}

std::optional<int64_t> enum_value_position(const ItemPositions& list, const std::string& value) {
    const auto item = list.find(value);
    if (item != list.end()) return static_cast<int64_t>(item->second);
    try {
        return parse_int32(value);
    } catch (const std::logic_error&) {  // invalid_argument or out_of_range
        return std::nullopt;
    }
}
