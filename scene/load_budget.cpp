/*
 * Keeps a running count of what one scene load holds, and estimates what parsed records hold. Each
 * held_size overload adds the container's own sizeof to, for every element, its string's object
 * size and bytes, with each map entry also charged map_entry_links. Callers pass these sums to
 * spend, which throws once the total passes the limit.
 */
#include "scene/load_budget.h"

#include <stdexcept>

namespace {

// A map entry's tree node: three links and a colour, before its value.
constexpr size_t map_entry_links = 4 * sizeof(void*);

}  // namespace

void spend(LoadBudget& budget, size_t bytes) {
    // The total rises before the check, so the spend that crosses the limit stays recorded; a
    // total exactly equal to max_scene_load_size passes.
    budget.used += bytes;
    if (budget.used > max_scene_load_size) {
        throw std::runtime_error("the scene and its formula files unpack to more than " +
                                 std::to_string(max_scene_load_size >> 20) + " MiB");
    }
}

// For example, a 10-byte string counts 42 where sizeof(std::string) is 32.
size_t held_size(const std::string& text) { return sizeof(std::string) + text.size(); }

size_t held_size(const std::vector<std::string>& items) {
    size_t size = sizeof items;
    for (const std::string& item : items) size += held_size(item);
    return size;
}

size_t held_size(const std::map<std::string, std::string>& values) {
    size_t size = sizeof values;
    for (const auto& [name, value] : values) size += map_entry_links + held_size(name) + held_size(value);
    return size;
}

size_t held_size(const std::map<std::string, std::vector<std::string>>& lists) {
    size_t size = sizeof lists;
    for (const auto& [name, items] : lists) size += map_entry_links + held_size(name) + held_size(items);
    return size;
}

size_t held_size(const std::vector<UserFunction>& functions) {
    size_t size = sizeof functions;
    for (const UserFunction& function : functions) {
        // Each function is charged its three strings and its params container's own size, then
        // each parameter's type and name strings.
        size += held_size(function.name) + held_size(function.return_type) + held_size(function.body) +
                sizeof function.params;
        for (const auto& [type, name] : function.params) size += held_size(type) + held_size(name);
    }
    return size;
}
