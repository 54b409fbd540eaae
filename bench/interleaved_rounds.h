#pragma once
// Whole-process timings of several programs, taken in interleaved rounds so
// that a change of the machine's load falls on all of them alike.

#include <string>
#include <vector>

#include "bench/spread.h"

struct Contender {
    std::string label;                 // names the program and its precision
    std::vector<std::string> command;  // program and arguments
    std::vector<double> seconds;       // one whole-process time per round
};

// Runs `rounds` rounds in which every contender runs once; the order is
// reversed every other round (A B C D, then D C B A), so that neighbours
// alternate which goes first.
void run_interleaved(std::vector<Contender>& contenders, int rounds);

// The spread over the rounds of how many times faster `a` is than `b`
// (b's time / a's time, round by round).
Spread speed_ratio(const Contender& a, const Contender& b);
