#pragma once
// What one scene load may hold: the unpacked text of the scene and its formula
// files, and what the parsers build from it. A small packed file can unpack to
// hundreds of megabytes, and short enumeration items cost many times their
// bytes once each is a string, so text and records count against one limit.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "scene/scene.h"

constexpr size_t max_scene_load_size = size_t(512) << 20;

struct LoadBudget {
    size_t used = 0;
};

// Adds `bytes` to what the load holds. Throws std::runtime_error once the
// total passes max_scene_load_size.
void spend(LoadBudget& budget, size_t bytes);

// Estimates of the memory a record holds: each string its bytes and its own
// size, each map entry the links of its tree node besides.
size_t held_size(const std::string& text);
size_t held_size(const std::vector<std::string>& items);
size_t held_size(const std::map<std::string, std::string>& values);
size_t held_size(const std::map<std::string, std::vector<std::string>>& lists);
size_t held_size(const std::vector<UserFunction>& functions);
