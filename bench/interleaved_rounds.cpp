/*
 * Runs each contender's command once per round and appends its time, then turns the rounds of two
 * contenders into a spread of time ratios.
 */
#include "bench/interleaved_rounds.h"

#include "bench/timed_process.h"

void run_interleaved(std::vector<Contender>& contenders, int rounds) {
    const size_t n = contenders.size();
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < n; ++i) {
            // With n = 3, even rounds run 0, 1, 2 and odd rounds 2, 1, 0.
            Contender& contender = contenders[round % 2 == 0 ? i : n - 1 - i];
            contender.seconds.push_back(run_timed(contender.command));
        }
    }
}

Spread speed_ratio(const Contender& a, const Contender& b) {
    std::vector<double> ratios;
    for (size_t round = 0; round < a.seconds.size() && round < b.seconds.size(); ++round) {
        ratios.push_back(b.seconds[round] / a.seconds[round]);
    }
    return spread_of(ratios);
}
