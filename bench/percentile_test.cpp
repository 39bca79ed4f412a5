// The benchmark's percentiles: the usual median, and no figure from no sample.
#include "bench/percentile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Percentile, InterpolatesBetweenTheNearestRanks)
{
    struct Case {
        std::vector<double> values;
        double p;
        double expected;
    };
    const std::vector<Case> cases = {
        {{3, 1, 2}, 50, 2},       // odd count: the middle one
        {{4, 1, 3, 2}, 50, 2.5},  // even count: the mean of the two middle ones
        {{10, 20}, 50, 15},       // two runs: not the larger
        {{5, 1, 9}, 0, 1},        // the least
        {{5, 1, 9}, 100, 9},      // the greatest
        {{0, 10, 20, 30, 40}, 95, 38},
        {{7}, 99, 7},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(bench::percentile(c.values, c.p), c.expected) << "p" << c.p << " of " << c.values.size();
    }
}

TEST(Percentile, OfNoSampleIsNotANumber) { EXPECT_TRUE(std::isnan(bench::percentile({}, 50))); }

}  // namespace
