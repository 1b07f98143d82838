#include "core/run/Statistics.h"

#include <algorithm>
#include <cmath>

namespace stats {

std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
  const double upper = values[middle];
  if (values.size() % 2) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(middle));
  return (lower + upper) / 2;
}

std::optional<double> MedianAbsoluteDeviation(const std::vector<double>& values) {
  const std::optional<double> median = Median(values);
  if (!median) return std::nullopt;
  std::vector<double> distances;
  distances.reserve(values.size());
  for (const double value : values) distances.push_back(std::fabs(value - *median));
  return Median(std::move(distances));
}

std::optional<double> RobustDeviation(const std::vector<double>& values) {
  const std::optional<double> mad = MedianAbsoluteDeviation(values);
  if (!mad) return std::nullopt;
  return kMadToDeviation * *mad;
}

void ThinnedSample::Add(double score) {
  if (seen_++ % stride_) return;
  values_.push_back(score);
  if (values_.size() < limit_) return;
  std::size_t kept = 0;
  for (std::size_t at = 0; at < values_.size(); at += 2) values_[kept++] = values_[at];
  values_.resize(kept);
  stride_ *= 2;
}

}  // namespace stats
