#pragma once
// Median and range of repeated measurements.

#include <vector>

struct Spread {
    double median = 0.0;
    double min = 0.0;
    double max = 0.0;
};

// Throws on an empty list.
Spread spread_of(std::vector<double> values);
