#include "gui/charts/ScoreChart.h"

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
#include "gui/widgets/SystemReason.h"

namespace {

QPen PenOf(view::Rgb colour, view::LinePen style) {
  QPen pen(QColor(colour.red, colour.green, colour.blue));
  pen.setWidth(2);
  pen.setStyle(style == view::LinePen::Dashed ? Qt::DashLine : style == view::LinePen::Dotted ? Qt::DotLine : Qt::SolidLine);
  return pen;
}

void SetAxis(QValueAxis* axis, const view::ChartAxis& shown) {
  axis->setTitleText(QString::fromStdString(shown.title));
  axis->setLabelFormat(QString::fromLatin1(shown.labelFormat));
  axis->setRange(shown.min, shown.max);
  axis->setTickCount(shown.ticks);
}

}  // namespace

ScoreChart::ScoreChart() : timeAxis_(new QValueAxis), scoreAxis_(new QValueAxis) {
  addAxis(timeAxis_, Qt::AlignBottom);
  addAxis(scoreAxis_, Qt::AlignLeft);
  legend()->setAlignment(Qt::AlignBottom);
}

QLineSeries* ScoreChart::TestLine(const std::string& name) const {
  for (const Shown& shown : tests_)
    if (shown.test == name) return shown.line;
  return nullptr;
}

QLineSeries* ScoreChart::NewLine(const view::ChartLine& line, QValueAxis* axis) {
  auto* series = new QLineSeries;
  series->setName(QString::fromStdString(line.name));
  series->setPen(PenOf(line.colour, line.pen));
  addSeries(series);
  series->attachAxis(timeAxis_);
  series->attachAxis(axis);
  return series;
}

// The line shown for line, made when it is new; a sensor's line brings its axis.
ScoreChart::Shown& ScoreChart::ShownOf(const view::ChartLine& line) {
  if (line.scale == view::ChartScale::Score) {
    for (Shown& shown : tests_)
      if (shown.test == line.test) return shown;
    tests_.push_back({NewLine(line, scoreAxis_), line.test});
    return tests_.back();
  }
  const bool temperature = line.scale == view::ChartScale::Temperature;
  Shown& shown = temperature ? temperature_ : clock_;
  QValueAxis*& axis = temperature ? temperatureAxis_ : clockAxis_;
  if (!shown.line) {
    axis = new QValueAxis;
    axis->setGridLineVisible(false);  // the score's grid is the chart's grid
    addAxis(axis, Qt::AlignRight);
    shown.line = NewLine(line, axis);
  }
  return shown;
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
  if (mark_) {
    removeSeries(mark_);
    delete mark_;
    mark_ = nullptr;
  }
}

void ScoreChart::Follow(const TimeSeries& source, Shown& shown, bool reload) {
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

void ScoreChart::DrawMark(const view::ChartMark& mark) {
  if (!mark_) {
    mark_ = NewLine({mark.name, mark.colour, mark.pen, view::ChartScale::Score, nullptr, ""}, scoreAxis_);
  }
  mark_->replace({QPointF(mark.at, scoreAxis_->min()), QPointF(mark.at, scoreAxis_->max())});
}

void ScoreChart::Draw(const view::ChartView& chart, std::uint64_t run) {
  // Another run's record starts from an empty chart: nothing of the last run's lines, sensors or
  // ranges stays (a heat run has no scores, and its axes are its own).
  if (run != run_) Clear();
  const bool reload = run != run_ || chart.secondsPerUnit != secondsPerUnit_;
  run_ = run;
  secondsPerUnit_ = chart.secondsPerUnit;
  SetAxis(timeAxis_, chart.time);
  SetAxis(scoreAxis_, chart.score);
  for (const view::ChartLine& line : chart.lines) Follow(*line.series, ShownOf(line), reload);
  if (chart.temperature) SetAxis(temperatureAxis_, *chart.temperature);
  if (chart.clock) SetAxis(clockAxis_, *chart.clock);
  if (chart.mark) DrawMark(*chart.mark);
}

ChartPanel::ChartPanel(const Language& language, view::TestNaming naming, QWidget* parent)
    : QWidget(parent), Chart(new ScoreChart), View(new QChartView(Chart, this)), ScoreNote(new QLabel(this)),
      SensorNote(new QLabel(this)), language_(language), naming_(naming) {
  View->setRenderHint(QPainter::Antialiasing);
  ScoreNote->setObjectName(QStringLiteral("ScoreNote"));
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
  // The axes of a chart without points until the first record; the notes wait for it.
  Chart->Draw(view::ChartOf(RunRecord(), language_, naming_), 0);
}

void ChartPanel::Update(const RunRecord& record) { Draw(view::ChartOf(record, language_, naming_), record.serial); }

void ChartPanel::Draw(const view::ChartView& chart, std::uint64_t run) {
  Chart->Draw(chart, run);
  for (const auto& [note, text] : {std::pair{ScoreNote, &chart.scoreNote}, std::pair{SensorNote, &chart.sensorNote}}) {
    note->setText(QString::fromStdString(*text));
    note->setHidden(text->empty());
  }
}

QString SaveChartPng(ChartPanel& panel, const QString& path, UiLanguage errorLanguage) {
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
    const Language& language = errorLanguage == UiLanguage::English ? EnglishLanguage() : WindowLanguage();
    return QStringLiteral("%1 \"%2\": %3")
        .arg(QString::fromStdString(view::CannotWriteCaption(language)), path, ReasonText(error, errorLanguage));
  }
}
