#pragma once
// Parameter entries of a .upr file: sections of key=value text that describe
// the image size and the layers of a scene.

#include <map>
#include <string>

#include "scene/scene.h"

using KeyValues = std::map<std::string, std::string>;

// Scenes with more layers than this are refused: real scenes have tens, and
// every layer becomes code in the one program that renders the scene.
constexpr size_t max_scene_layers = 256;

// Appends one Layer per "layer" section group of the entry to scene.layers and
// sets width and height when the "fractal" section names them. Throws
// std::runtime_error when the scene would get more than max_scene_layers. A
// malformed number throws std::invalid_argument or std::out_of_range with the
// texts of scene/number_conversion.h.
void parse_parameter_entry(const std::string& body, Scene& scene);

// The key=value pairs of one section text; the last occurrence of a key wins.
KeyValues parse_key_values(const std::string& text);

// Copies the "p_" keys into `params` and the "f_" keys into `funcs`, prefix removed.
void split_formula_params(const KeyValues& values, std::map<std::string, std::string>& params,
                          std::map<std::string, std::string>& funcs);
