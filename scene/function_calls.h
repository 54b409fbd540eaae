#pragma once
// Calls between the user functions of one formula. The program that renders a
// scene cannot recurse, so a user function that calls itself, directly or
// through others, is found here before anything is built.

#include <string>
#include <vector>

#include "scene/scene.h"

// The first cycle of calls among `functions` as their names joined by " -> ",
// starting and ending with the same name ("f -> g -> f"), or empty when there
// is none. Names are compared without regard to letter case, as the formula
// language does; text after ';' on a line is a comment.
std::string find_call_cycle(const std::vector<UserFunction>& functions);
