#pragma once
// The robust statistics of scores: the median, the median absolute deviation, and a sample of
// a long run's scores that stays small however long the run goes.

#include <cstdint>
#include <optional>
#include <vector>

namespace stats {

// The median; none of no values.
std::optional<double> Median(std::vector<double> values);
// The median of the distances from the median; none of no values.
std::optional<double> MedianAbsoluteDeviation(const std::vector<double>& values);
// The MAD of a normal distribution is 0.6745 of its standard deviation: times this it estimates
// the standard deviation, unmoved by a few values far off.
inline constexpr double kMadToDeviation = 1.4826;
// The MAD scaled to a standard deviation; none of no values.
std::optional<double> RobustDeviation(const std::vector<double>& values);

// Every stride-th score, the stride doubling (and every other kept score dropped) whenever the
// sample reaches its limit: an evenly spread sample of a run of any length in bounded memory.
class ThinnedSample {
 public:
  ThinnedSample() = default;
  explicit ThinnedSample(std::size_t limit) : limit_(limit) {}
  void Add(double score);
  const std::vector<double>& Values() const { return values_; }

 private:
  std::size_t limit_ = 4096;
  std::uint64_t stride_ = 1, seen_ = 0;
  std::vector<double> values_;
};

}  // namespace stats
