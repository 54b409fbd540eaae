/*
 * Sorts a copy of the measurements, then takes the median and both ends of the sorted list.
 */
#include "bench/spread.h"

#include <algorithm>
#include <stdexcept>

Spread spread_of(std::vector<double> values) {
    if (values.empty()) {
        throw std::runtime_error("no measurements to summarise");
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the two middle values: {1, 2, 4, 9} gives 3.
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return Spread{median, values.front(), values.back()};
}
