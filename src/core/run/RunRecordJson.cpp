#include "core/run/RunRecordJson.h"

#include <cmath>
#include <functional>

namespace {

using nlohmann::ordered_json;

double Rounded(double value) { return std::round(value * 100) / 100; }

ordered_json PointsJson(const TimeSeries& series) {
  ordered_json points = ordered_json::array();
  for (const ChartPoint& point : series.Points()) points.push_back({Rounded(point.seconds), Rounded(point.value)});
  return points;
}

// Adds each [seconds, value] point of points (found at where) through add.
void ReadPoints(const ordered_json& points, const std::string& where,
                const std::function<void(double seconds, double value)>& add) {
  if (!points.is_array()) throw SeriesError(where + ": not a list of [seconds, value] points");
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ordered_json& point = points[i];
    if (!point.is_array() || point.size() != 2 || !point[0].is_number() || !point[1].is_number())
      throw SeriesError(where + "[" + std::to_string(i) + "]: not a [seconds, value] pair");
    add(point[0].get<double>(), point[1].get<double>());
  }
}

// The member key of series; nullptr where it is missing or null.
const ordered_json* Member(const ordered_json& series, const char* key) {
  const auto found = series.find(key);
  return found == series.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

ordered_json SeriesJson(const RunRecord& record) {
  ordered_json scores = ordered_json::object();
  for (const RunRecord::TestSeries& test : record.tests) scores[test.name] = PointsJson(test.scores);
  return {{"scores", scores},
          {"temperature_c", PointsJson(record.temperature)},
          {"clock_mhz", PointsJson(record.clockMhz)},
          {"sensors_unavailable",
           record.sensorsUnavailable.Empty() ? ordered_json(nullptr) : ordered_json(record.sensorsUnavailable.English())}};
}

RunRecord RecordFromSeries(const ordered_json& series) {
  if (!series.is_object()) throw SeriesError("series: not an object");
  RunRecord record;
  if (const ordered_json* scores = Member(series, "scores")) {
    if (!scores->is_object()) throw SeriesError("series.scores: not an object of tests");
    for (const auto& [test, points] : scores->items()) {
      record.tests.push_back({test, TimeSeries()});
      TimeSeries& line = record.tests.back().scores;
      ReadPoints(points, "series.scores." + test, [&line](double seconds, double value) { line.Add(seconds, value); });
    }
  }
  const std::pair<const char*, TimeSeries*> sensors[] = {{"temperature_c", &record.temperature},
                                                         {"clock_mhz", &record.clockMhz}};
  for (const auto& [key, line] : sensors)
    if (const ordered_json* points = Member(series, key))
      ReadPoints(*points, std::string("series.") + key,
                 [line = line](double seconds, double value) { line->Add(seconds, value); });
  if (const ordered_json* reason = Member(series, "sensors_unavailable")) {
    if (!reason->is_string()) throw SeriesError("series.sensors_unavailable: not a text");
    record.sensorsUnavailable = Sentence::Words(reason->get<std::string>());
  }
  return record;
}
