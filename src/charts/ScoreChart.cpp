/*
 * Draws a run record as lines that follow the record incrementally. Each line has a Shown entry
 * holding how many of its source's points are drawn and the source's merge count. Update first
 * picks the time unit, then matches the test lines to the record's tests and appends only new
 * points. A line is reloaded in full when its points were merged, the unit changed or the record
 * is another run's. Sensor lines and their right-hand axes are created on their first point.
 */
#include "charts/ScoreChart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QChartView>
#include <QGraphicsLayout>
#include <QImageWriter>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

// A whole set chosen by the language of the windows, the English one below (not translated).
const ChartCaptions ChineseCaptions{QStringLiteral("得分"), QStringLiteral("温度 (°C)"), QStringLiteral("频率 (MHz)"),  // (not translated)
                                    QStringLiteral("时间 (秒)"), QStringLiteral("时间 (分)"), QStringLiteral("时间 (小时)"),  // (not translated)
                                    QStringLiteral("无传感器")};  // (not translated)
const ChartCaptions EnglishCaptions{QStringLiteral("score"), QStringLiteral("temperature (°C)"),
                                    QStringLiteral("clock (MHz)"), QStringLiteral("time (s)"),
                                    QStringLiteral("time (min)"), QStringLiteral("time (h)"), QStringLiteral("no sensors")};

namespace {

// low starts at the largest double and high at the lowest, so Empty() stays true until a point is
// included.
struct Extent {
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  bool Empty() const { return low > high; }
  void Include(const TimeSeries& series) {
    for (const ChartPoint& point : series.Points()) {
      low = std::min(low, point.value);
      high = std::max(high, point.value);
    }
  }
};

// Whole-number labels by default; the time axis passes %g so fractions of minutes or hours show.
QValueAxis* NewAxis(const QString& title, const QString& labelFormat = QStringLiteral("%.0f")) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setLabelFormat(labelFormat);
  return axis;
}

}  // namespace

ScoreChart::ScoreChart(const ChartCaptions& captions)
    : captions_(captions), timeAxis_(NewAxis(captions.seconds, QStringLiteral("%g"))), scoreAxis_(NewAxis(captions.score)) {
  addAxis(timeAxis_, Qt::AlignBottom);
  addAxis(scoreAxis_, Qt::AlignLeft);
  // Placeholder ranges until the first Update sets real ones.
  timeAxis_->setRange(0, 60);
  scoreAxis_->setRange(0, 100);
  legend()->setAlignment(Qt::AlignBottom);
}

QLineSeries* ScoreChart::TestLine(const QString& name) const {
  for (const Shown& shown : tests_)
    if (shown.line->name() == name) return shown.line;
  return nullptr;
}

// Seconds up to 5 minutes, minutes up to 5 hours, then hours; a change reloads every line.
void ScoreChart::ChooseTimeUnit(double span, bool& reload) {
  // For example, a span of 400 s is above 300, so the unit is 60 and the axis runs to about 6.7
  // minutes; 20000 s exceeds 18000 and gives hours.
  const double unit = span <= 300 ? 1 : span <= 300 * 60 ? 60 : 3600;
  // reload is only ever set here, never cleared, so a reload the caller already requested
  // survives.
  if (unit == secondsPerUnit_) return;
  secondsPerUnit_ = unit;
  timeAxis_->setTitleText(unit == 1 ? captions_.seconds : unit == 60 ? captions_.minutes : captions_.hours);
  reload = true;
}

void ScoreChart::Show(const TimeSeries& source, Shown& shown, bool reload) {
  const auto& points = source.Points();
  // A changed merge count means earlier points were rewritten, so drawing starts over from the
  // first point.
  if (reload || source.Merges() != shown.merges) shown.count = 0;
  QList<QPointF> added;
  added.reserve(static_cast<qsizetype>(points.size() - shown.count));
  for (std::size_t i = shown.count; i < points.size(); ++i)
    added.append(QPointF(points[i].seconds / secondsPerUnit_, points[i].value));
  // replace discards the old points when starting over; otherwise the new ones are added after
  // those already drawn.
  if (shown.count == 0)
    shown.line->replace(added);
  else
    shown.line->append(added);
  shown.count = points.size();
  shown.merges = source.Merges();
}

// A sensor's line and axis appear with its first point. Temperatures get a margin of 5 °C
// around their range, clocks start at 0.
void ScoreChart::ShowSensor(const TimeSeries& source, Shown& shown, QValueAxis*& axis, const QString& caption,
                            const QColor& colour, bool fromZero, bool reload) {
  // Nothing is created before the first point. Once created, the line and axis stay even if a
  // later record has no points.
  if (!shown.line && source.Points().empty()) return;
  if (!shown.line) {
    axis = NewAxis(caption);
    axis->setGridLineVisible(false);  // the score's grid is the chart's grid
    addAxis(axis, Qt::AlignRight);
    shown.line = new QLineSeries;
    shown.line->setName(caption);
    QPen pen(colour);
    pen.setWidth(2);
    pen.setStyle(Qt::DashLine);
    shown.line->setPen(pen);
    addSeries(shown.line);
    shown.line->attachAxis(timeAxis_);
    shown.line->attachAxis(axis);
  }
  Show(source, shown, reload);
  Extent extent;
  extent.Include(source);
  if (extent.Empty()) return;
  // Example: clocks peaking at 3000 MHz give 0 to 3300, and temperatures from 40.2 to 71.6 °C give
  // 35 to 77, before nice numbers round them.
  if (fromZero)
    axis->setRange(0, std::max(extent.high * 1.1, 1.0));
  else
    axis->setRange(std::floor(extent.low - 5), std::ceil(extent.high + 5));
  axis->applyNiceNumbers();
}

void ScoreChart::Update(const RunRecord& record) {
  // A different serial means another run's record, whose points share nothing with those drawn.
  bool reload = record.serial != run_;
  run_ = record.serial;
  ChooseTimeUnit(record.Span(), reload);

  // Another run's record may hold fewer or other tests than the chart shows.
  for (; tests_.size() > record.tests.size(); tests_.pop_back()) {
    // removeSeries hands the series back to the caller, so it must be deleted here.
    removeSeries(tests_.back().line);
    delete tests_.back().line;
  }
  for (std::size_t i = 0; i < tests_.size(); ++i)
    tests_[i].line->setName(QString::fromStdString(record.tests[i].name));
  for (std::size_t i = tests_.size(); i < record.tests.size(); ++i) {
    auto* line = new QLineSeries;
    line->setName(QString::fromStdString(record.tests[i].name));
    addSeries(line);
    line->attachAxis(timeAxis_);
    line->attachAxis(scoreAxis_);
    // The new Shown entry has count 0, so its first Show replaces rather than appends.
    tests_.push_back({line});
  }
  Extent scores;
  for (std::size_t i = 0; i < tests_.size(); ++i) {
    Show(record.tests[i].scores, tests_[i], reload);
    scores.Include(record.tests[i].scores);
  }
  // At least one unit long, so a record with no time yet still gets a usable axis.
  timeAxis_->setRange(0, std::max(record.Span() / secondsPerUnit_, 1.0));
  timeAxis_->applyNiceNumbers();
  // Without any score, the score axis keeps its previous range.
  if (!scores.Empty()) {
    scoreAxis_->setRange(0, std::max(scores.high * 1.1, 1.0));
    scoreAxis_->applyNiceNumbers();
  }

  ShowSensor(record.temperature, temperature_, temperatureAxis_, captions_.temperature, Qt::red, false, reload);
  ShowSensor(record.clockMhz, clock_, clockAxis_, captions_.clock, Qt::darkGray, true, reload);
  setTitle(record.sensorsUnavailable.empty()
               ? QString()
               : captions_.noSensors + QStringLiteral(": ") + QString::fromStdString(record.sensorsUnavailable));
}

QString SaveChartPng(QChartView& view, const QString& path) {
  // Lines and axes added since the last paint are laid out only when the event loop runs next.
  view.chart()->layout()->activate();
  QImageWriter writer(path, "png");
  if (writer.write(view.grab().toImage())) return {};
  // The writer's errorString gives the reason for the failure.
  return QStringLiteral("Cannot write file \"%1\": %2").arg(path, writer.errorString());
}
