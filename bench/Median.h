// Median of a set of samples: the figure the benchmark reports for every stage, because a
// single descheduled frame must not move it.
#pragma once

#include <vector>

namespace bench {

// NaN for an empty set, so that "not measured" can never read as a time.
double Median(std::vector<double> samples);

} // namespace bench
