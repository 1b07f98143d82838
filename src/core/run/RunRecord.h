#pragma once
// A run as recorded for its chart: each test's score and the CPU temperature and clock over the
// run's seconds. Plain C++: the run controller feeds it (once per heartbeat is enough), the
// chart window and the PNG renderer read it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/Translatable.h"

struct ChartPoint {
  double seconds = 0;  // since the run started
  double value = 0;
};

// A series that stays small however long the run: samples are gathered into points of `grain`
// samples each (their mean time and mean value); when the series reaches its capacity, the
// neighbouring points are merged pairwise and the grain doubles. A 24-hour run thus keeps its
// whole span in at most `capacity` points, each standing for the same number of samples.
class TimeSeries {
 public:
  explicit TimeSeries(std::size_t capacity = 2048);  // an even number of at least 2
  void Add(double seconds, double value);
  const std::vector<ChartPoint>& Points() const { return points_; }
  // Counts the pairwise merges: a reader that appended Points() incrementally must reload them
  // all when this changes.
  unsigned Merges() const { return merges_; }

 private:
  std::size_t capacity_;
  std::size_t grain_ = 1;
  std::vector<ChartPoint> points_;
  ChartPoint pending_;
  std::size_t pendingSamples_ = 0;
  unsigned merges_ = 0;
};

struct RunRecord {
  // Tells runs apart: each new record gets its own, a copy keeps its original's.
  std::uint64_t serial = NextSerial();
  struct TestSeries {
    std::string name;
    TimeSeries scores;
  };
  std::vector<TestSeries> tests;  // in the order their first score came
  TimeSeries temperature;         // hottest CPU sensor, °C
  TimeSeries clockMhz;            // mean clock of the CPUs, MHz
  Sentence sensorsUnavailable;    // why there are no sensor series; empty when there are

  void AddScore(const std::string& test, double seconds, double score);
  // A sensor sample; a quantity that could not be read adds nothing.
  void AddSensors(double seconds, std::optional<double> celsius, std::optional<double> clockMhz);
  // The latest time of any point.
  double Span() const;

 private:
  static std::uint64_t NextSerial();
};
