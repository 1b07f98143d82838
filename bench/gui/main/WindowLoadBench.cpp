// What the main window costs during a normal run: the processor time of the window's thread
// (which also serves every worker's report), against the processor time of the work it serves
// (every other thread of the process: the workers' passes), the workers' passes per second, how long a worker
// waits in its report for the window, and the resident memory of the process sampled through
// the run. Run it under an X server (bench/gui/main/window-load.sh
// starts one) to measure the painting a user's desktop does; without a display it runs
// offscreen.
//
//   bench_window_load                                  30 s run
//   bench_window_load --benchmark_filter=/600          10-minute run for the memory trend

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDir>
#include <QEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "gui/main/Application.h"
#include "gui/main/MainWindow.h"
#include "core/platform/Memory.h"
#include "gui/widgets/Flat.h"
#include "core/workers/Contract.h"

namespace {

constexpr int SampleMilliseconds = 30000;
constexpr double MiB = 1024.0 * 1024.0;

double ResidentMiB() { return static_cast<double>(platform::ResidentBytes()) / MiB; }

// Least-squares slope of the samples in MiB per minute, from their second half, where a leak
// would show and start-up no longer does.
double LateSlopePerMinute(const std::vector<std::pair<double, double>>& samples) {
  const std::size_t first = samples.size() / 2;
  const auto n = static_cast<double>(samples.size() - first);
  if (n < 2) return 0;
  double sumT = 0, sumM = 0, sumTT = 0, sumTM = 0;
  for (std::size_t i = first; i < samples.size(); ++i) {
    const auto [minutes, mib] = samples[i];
    sumT += minutes;
    sumM += mib;
    sumTT += minutes * minutes;
    sumTM += minutes * mib;
  }
  const double denominator = n * sumTT - sumT * sumT;
  return denominator == 0 ? 0 : (n * sumTM - sumT * sumM) / denominator;
}

// Counts the paints of one control.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* control) { control->installEventFilter(this); }
  std::int64_t paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// range(0): the length of the normal run in seconds.
void BM_NormalRunLoad(benchmark::State& state) {
  const int runMilliseconds = static_cast<int>(state.range(0)) * 1000;
  QTemporaryDir drives;
  (void)QDir(drives.path()).mkdir("c");
  qputenv("KELVARA_DRIVES", ("c=" + drives.path() + "/c:fixed").toUtf8());

  TMainForm form;
  form.show();
  std::int64_t reports = 0;
  for (int step = 1; step <= 6; ++step)
    QObject::connect(form.ScoreField(step), &QLineEdit::textChanged, &form, [&] { ++reports; });
  // The quick-sort field changes with every quick-sort pass; how often is it painted?
  PaintCounter fieldPaints(form.ScoreField(3));
  const double idleMiB = ResidentMiB();

  std::vector<std::pair<double, double>> samples;  // (minutes, MiB)
  QElapsedTimer clock;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    samples.emplace_back(static_cast<double>(clock.elapsed()) / 60000.0, ResidentMiB());
    std::fprintf(stderr, "%6.1f min  %7.1f MiB\n", samples.back().first, samples.back().second);
  });

  double windowCpu = 0, processCpu = 0;
  for (auto _ : state) {
    form.FlatSpeedButton1->click();
    clock.start();
    const double cpuBefore = platform::CurrentThreadCpuSeconds();
    const double processBefore = platform::ProcessCpuSeconds();
    reports = 0;
    fieldPaints.paints = 0;
    sampler.start(SampleMilliseconds);
    QEventLoop loop;
    QTimer::singleShot(runMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    sampler.stop();
    windowCpu = platform::CurrentThreadCpuSeconds() - cpuBefore;
    processCpu = platform::ProcessCpuSeconds() - processBefore;
    form.FlatSpeedButton2->click();
  }
  (void)WaitForWorkerThreads(std::chrono::seconds(30));

  const double seconds = static_cast<double>(runMilliseconds) / 1000.0;
  double peak = 0;
  for (const auto& sample : samples) peak = std::max(peak, sample.second);
  state.counters["window_cpu_pct"] = 100.0 * windowCpu / seconds;
  state.counters["passes_per_s"] = static_cast<double>(reports) / seconds;
  // Independent of how many cores the workers get: the window's time per report served.
  state.counters["window_us_per_pass"] = reports == 0 ? 0 : 1e6 * windowCpu / static_cast<double>(reports);
  // The window's share of a pass, averaged over the passes of all tests: its time per pass over
  // the workers' processor time per pass (what the passes themselves took).
  const double workCpu = processCpu - windowCpu;
  state.counters["window_pct_of_work"] = workCpu <= 0 ? 0 : 100.0 * windowCpu / workCpu;
  state.counters["field_paints_per_s"] = static_cast<double>(fieldPaints.paints) / seconds;
  state.counters["idle_MiB"] = idleMiB;
  state.counters["peak_MiB"] = peak;
  state.counters["end_MiB"] = samples.empty() ? 0 : samples.back().second;
  state.counters["late_MiB_per_min"] = LateSlopePerMinute(samples);
}
BENCHMARK(BM_NormalRunLoad)->Arg(30)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
