#pragma once
// The output path of lumarin-cli when none is given.

#include <string>

// The input path up to its last '.', followed by "_rendered.png"; without any
// '.', the whole input followed by "_rendered.png". The last '.' is searched in
// the whole path, folder names included: "dir.old/scene" gives
// "dir_rendered.png".
std::string default_output_name(const std::string& input);
