#pragma once
// Runs a program as a child process and times it from start to exit.

#include <string>
#include <vector>

// Starts `command` (program looked up on PATH, then its arguments) with the
// environment of this process and standard output and error discarded, waits
// for it and returns the wall-clock seconds. Throws when the program cannot be
// started or does not exit with status 0.
double run_timed(const std::vector<std::string>& command);
