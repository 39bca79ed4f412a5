// Percentiles of the benchmark's samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace bench {

// The p-th percentile (0 to 100), interpolated linearly between the two nearest ranks,
// so the 50th of an even count is the mean of the two middle values; NaN when there is
// no sample, so that a figure that could not be measured never reads as a good one.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::ranges::sort(values);
    const double rank = p / 100.0 * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(rank));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + ((rank - static_cast<double>(below)) * (values[above] - values[below]));
}

}  // namespace bench
