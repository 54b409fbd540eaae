#pragma once
// The folder that holds the running program.

#include <string>

// The folder of the running executable (read from /proc/self/exe), without a
// trailing separator; empty when there is no usable path.
std::string program_folder();
