#pragma once
// The one public entry of scene input: a .upr parameter file and every formula
// file its layers name become one complete Scene.

#include <string>

#include "scene/scene.h"

// Reads every parameter entry of the scene file at `path` and loads the
// formulas, colourings and transforms its layers use. Throws
// std::runtime_error with a clear message, or std::invalid_argument /
// std::out_of_range for a malformed number. Files are untrusted: besides
// malformed text it refuses files that are not regular or too large, text
// that unpacks too far, too many layers, mapping values that are not finite
// and user functions that call themselves.
Scene load_scene(const std::string& path);
