/*
 * Checks the median of odd, even, single and empty sample sets.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Median.h"

TEST(Median, MiddleValueOfUnsortedSamplesIgnoresOutliers)
{
    EXPECT_DOUBLE_EQ(bench::Median({9.0, 1.0, 500.0, 3.0, 2.0}), 3.0);
    // Sorted, the middle pair is 2 and 3, and their mean is 2.5.
    EXPECT_DOUBLE_EQ(bench::Median({4.0, 1.0, 3.0, 2.0}), 2.5);
    EXPECT_DOUBLE_EQ(bench::Median({7.0}), 7.0);
}

TEST(Median, EmptySetIsNotANumber)
{
    EXPECT_TRUE(std::isnan(bench::Median({})));
}
