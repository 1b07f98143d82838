#include "gui/charts/ScoreChart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QBuffer>
#include <QChartView>
#include <QFile>
#include <QGraphicsLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>

#include "core/platform/Files.h"
#include "core/run/EnglishText.h"
#include "core/workers/TestTable.h"
#include "gui/widgets/RunCaptions.h"
#include "gui/widgets/SystemReason.h"

// A whole set chosen by the language of the windows, the English one below (not translated).
const ChartCaptions ChineseCaptions{QStringLiteral("得分"), QStringLiteral("温度 (°C)"), QStringLiteral("频率 (MHz)"),  // (not translated)
                                    QStringLiteral("时间 (秒)"), QStringLiteral("时间 (分)"), QStringLiteral("时间 (小时)"),  // (not translated)
                                    QStringLiteral("无传感器"),  // (not translated)
                                    QStringLiteral("尚无得分：每个测试在第一遍结束时得分，“达到CPU最大热负荷”模式不计分"),  // (not translated)
                                    QStringLiteral("无法写入文件"), &ChineseTestCaption, UiLanguage::Chinese};  // (not translated)
const ChartCaptions EnglishCaptions{QStringLiteral("score"), QStringLiteral("temperature (°C)"),
                                    QStringLiteral("clock (MHz)"), QStringLiteral("time (s)"),
                                    QStringLiteral("time (min)"), QStringLiteral("time (h)"), QStringLiteral("no sensors"),
                                    QStringLiteral("no scores yet: each test scores at the end of its first pass, and "
                                                   "the maximum heat load mode scores nothing"),
                                    QStringLiteral("Cannot write file"),
                                    [](const TestEntry& test) { return QString::fromStdString(EnglishTestCaption(test)); },
                                    UiLanguage::English};

namespace {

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

// One colour per test by its step, far from each other and from the sensors' red and grey.
const QColor StepColours[LastStep] = {
    QColor(0x17, 0xbe, 0xcf),  // peripherals: cyan
    QColor(0x8c, 0x56, 0x4b),  // cache: brown
    QColor(0x1f, 0x77, 0xb4),  // quicksort: blue
    QColor(0xff, 0x7f, 0x0e),  // whetstone: orange
    QColor(0x2c, 0xa0, 0x2c),  // fibonacci: green
    QColor(0x94, 0x67, 0xbd),  // prime: purple
    QColor(0xe3, 0x77, 0xc2),  // memory: pink
    QColor(0xbc, 0xbd, 0x22),  // vector: olive
    QColor(0x39, 0x3b, 0x79),  // gpu-memory: indigo
    QColor(0x84, 0x3c, 0x39),  // gpu-compute: dark red-brown
};

constexpr double DefaultSeconds = 60, DefaultScore = 100;

QValueAxis* NewAxis(const QString& title, const QString& labelFormat = QStringLiteral("%.0f")) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setLabelFormat(labelFormat);
  return axis;
}

}  // namespace

QColor TestColour(const std::string& name) {
  const TestEntry* test = TestNamed(name);
  return test ? StepColours[test->step - 1] : QColor(Qt::gray);
}

ScoreChart::ScoreChart(const ChartCaptions& captions)
    : captions_(captions), timeAxis_(NewAxis(captions.seconds, QStringLiteral("%g"))), scoreAxis_(NewAxis(captions.score)) {
  addAxis(timeAxis_, Qt::AlignBottom);
  addAxis(scoreAxis_, Qt::AlignLeft);
  timeAxis_->setRange(0, DefaultSeconds);
  scoreAxis_->setRange(0, DefaultScore);
  legend()->setAlignment(Qt::AlignBottom);
}

QLineSeries* ScoreChart::TestLine(const std::string& name) const {
  for (const Shown& shown : tests_)
    if (shown.test == name) return shown.line;
  return nullptr;
}

void ScoreChart::AddTestLine(const std::string& test) {
  auto* line = new QLineSeries;
  const TestEntry* entry = TestNamed(test);
  line->setName(entry ? captions_.testCaption(*entry) : QString::fromStdString(test));
  QPen pen(TestColour(test));
  pen.setWidth(2);
  line->setPen(pen);
  addSeries(line);
  line->attachAxis(timeAxis_);
  line->attachAxis(scoreAxis_);
  tests_.push_back({line, test});
}

void ScoreChart::Clear() {
  for (Shown* shown : {&temperature_, &clock_}) {
    if (!shown->line) continue;
    removeSeries(shown->line);
    delete shown->line;
    *shown = {};
  }
  for (QValueAxis** axis : {&temperatureAxis_, &clockAxis_}) {
    if (!*axis) continue;
    removeAxis(*axis);
    delete *axis;
    *axis = nullptr;
  }
  for (Shown& shown : tests_) {
    removeSeries(shown.line);
    delete shown.line;
  }
  tests_.clear();
  secondsPerUnit_ = 1;
  timeAxis_->setTitleText(captions_.seconds);
  timeAxis_->setRange(0, DefaultSeconds);
  scoreAxis_->setRange(0, DefaultScore);
}

// Seconds up to 5 minutes, minutes up to 5 hours, then hours; a change reloads every line.
void ScoreChart::ChooseTimeUnit(double span, bool& reload) {
  const double unit = span <= 300 ? 1 : span <= 300 * 60 ? 60 : 3600;
  if (unit == secondsPerUnit_) return;
  secondsPerUnit_ = unit;
  timeAxis_->setTitleText(unit == 1 ? captions_.seconds : unit == 60 ? captions_.minutes : captions_.hours);
  reload = true;
}

void ScoreChart::Show(const TimeSeries& source, Shown& shown, bool reload) {
  const auto& points = source.Points();
  if (reload || source.Merges() != shown.merges) shown.count = 0;
  QList<QPointF> added;
  added.reserve(static_cast<qsizetype>(points.size() - shown.count));
  for (std::size_t i = shown.count; i < points.size(); ++i)
    added.append(QPointF(points[i].seconds / secondsPerUnit_, points[i].value));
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
  if (fromZero)
    axis->setRange(0, std::max(extent.high * 1.1, 1.0));
  else
    axis->setRange(std::floor(extent.low - 5), std::ceil(extent.high + 5));
  axis->applyNiceNumbers();
}

void ScoreChart::Update(const RunRecord& record) {
  // Another run's record starts from an empty chart: nothing of the last run's lines, sensors or
  // ranges stays (a heat run has no scores, and its axes are its own).
  if (record.serial != run_) Clear();
  bool reload = record.serial != run_;
  run_ = record.serial;
  ChooseTimeUnit(record.Span(), reload);

  for (std::size_t i = tests_.size(); i < record.tests.size(); ++i) AddTestLine(record.tests[i].name);
  Extent scores;
  for (std::size_t i = 0; i < tests_.size(); ++i) {
    Show(record.tests[i].scores, tests_[i], reload);
    scores.Include(record.tests[i].scores);
  }
  // Without a point (a heat run on a machine without sensors) the axis keeps its first minute.
  if (record.Span() > 0) {
    timeAxis_->setRange(0, std::max(record.Span() / secondsPerUnit_, 1.0));
    timeAxis_->applyNiceNumbers();
  }
  if (!scores.Empty()) {
    scoreAxis_->setRange(0, std::max(scores.high * 1.1, 1.0));
    scoreAxis_->applyNiceNumbers();
  }

  ShowSensor(record.temperature, temperature_, temperatureAxis_, captions_.temperature, Qt::red, false, reload);
  ShowSensor(record.clockMhz, clock_, clockAxis_, captions_.clock, Qt::darkGray, true, reload);
}

void ScoreChart::MarkFault(double seconds, const QString& caption) {
  const double at = seconds / secondsPerUnit_;
  if (at > timeAxis_->max()) timeAxis_->setMax(at);
  auto* line = new QLineSeries;
  line->setName(caption);
  QPen pen(Qt::black);
  pen.setWidth(2);
  pen.setStyle(Qt::DotLine);
  line->setPen(pen);
  line->append({QPointF(at, scoreAxis_->min()), QPointF(at, scoreAxis_->max())});
  addSeries(line);
  line->attachAxis(timeAxis_);
  line->attachAxis(scoreAxis_);
}

ChartPanel::ChartPanel(const ChartCaptions& captions, QWidget* parent)
    : QWidget(parent), Chart(new ScoreChart(captions)), View(new QChartView(Chart, this)), ScoreNote(new QLabel(this)),
      SensorNote(new QLabel(this)), captions_(captions) {
  View->setRenderHint(QPainter::Antialiasing);
  ScoreNote->setObjectName(QStringLiteral("ScoreNote"));
  ScoreNote->setText(captions.noScores);
  SensorNote->setObjectName(QStringLiteral("SensorNote"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QLabel* note : {ScoreNote, SensorNote}) {
    note->setWordWrap(true);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignHCenter);
    note->setContentsMargins(6, 6, 6, 0);  // off the edge of a PNG, which has no frame
    note->hide();
    layout->addWidget(note);
  }
  layout->addWidget(View, 1);
}

void ChartPanel::Update(const RunRecord& record) {
  Chart->Update(record);
  ScoreNote->setHidden(!record.tests.empty());
  const Language& language = captions_.language == UiLanguage::English ? EnglishLanguage() : WindowLanguage();
  SensorNote->setText(record.sensorsUnavailable.Empty()
                          ? QString()
                          : captions_.noSensors + QStringLiteral(": ") +
                                QString::fromStdString(record.sensorsUnavailable.In(language)));
  SensorNote->setHidden(record.sensorsUnavailable.Empty());
}

QString SaveChartPng(ChartPanel& panel, const QString& path) {
  // Lines and axes added since the last paint, and a note shown or hidden, are laid out only when
  // the event loop runs next.
  panel.layout()->activate();
  panel.Chart->layout()->activate();
  QByteArray png;
  QBuffer buffer(&png);
  (void)buffer.open(QIODevice::WriteOnly);
  (void)QImageWriter(&buffer, "png").write(panel.grab().toImage());
  // Written by the platform layer, whose errors carry the system's reason for the file.
  try {
    platform::WriteWholeFile(QFile::encodeName(path).toStdString(), std::string_view(png.constData(), png.size()));
    return {};
  } catch (const platform::FileError& error) {
    const ChartCaptions& captions = panel.Captions();
    return QStringLiteral("%1 \"%2\": %3").arg(captions.cannotWrite, path, ReasonText(error, captions.language));
  }
}
