// Median, minimum and maximum of a run of samples.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

struct Summary {
  double median;
  double min;
  double max;
};

inline Summary Summarize(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  if (n == 0) return {0, 0, 0};
  const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return {median, samples.front(), samples.back()};
}

}  // namespace bench
