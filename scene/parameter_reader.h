#pragma once
// Parameter entries of a .upr file: sections of key=value text that describe
// the image size and the layers of a scene.

#include <map>
#include <string>

#include "scene/scene.h"

using KeyValues = std::map<std::string, std::string>;

// Appends one Layer per "layer" section group of the entry to scene.layers and
// sets width and height when the "fractal" section names them. A malformed
// number throws std::invalid_argument or std::out_of_range with the texts of
// scene/number_conversion.h.
void parse_parameter_entry(const std::string& body, Scene& scene);

// The key=value pairs of one section text; the last occurrence of a key wins.
KeyValues parse_key_values(const std::string& text);

// Copies the "p_" keys into `params` and the "f_" keys into `funcs`, prefix removed.
void split_formula_params(const KeyValues& values, std::map<std::string, std::string>& params,
                          std::map<std::string, std::string>& funcs);
