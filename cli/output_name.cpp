/*
 * Builds the default output path from the input's stem: "a/scene.upr" gives
 * "a/scene_rendered.png".
 */
#include "cli/output_name.h"

std::string default_output_name(const std::string& input) {
    const size_t dot = input.rfind('.');
    const std::string stem = dot == std::string::npos ? input : input.substr(0, dot);
    return stem + "_rendered.png";
}
