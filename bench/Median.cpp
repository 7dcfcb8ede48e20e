/*
 * Finds the middle sample by partial selection on its own copy, without a full sort.
 */
#include "Median.h"

#include <algorithm>
#include <limits>

namespace bench {

double Median(std::vector<double> samples)
{
    if (samples.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const size_t mid = samples.size() / 2;
    std::nth_element(samples.begin(), samples.begin() + mid, samples.end());
    const double upper = samples[mid];
    if (samples.size() % 2 != 0)
        return upper;
    // nth_element left the smaller half in front: {4, 1, 3, 2} gives upper 3, lower 2, median 2.5.
    const double lower = *std::max_element(samples.begin(), samples.begin() + mid);
    return (lower + upper) / 2.0;
}

} // namespace bench
