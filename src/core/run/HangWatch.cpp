#include "core/run/HangWatch.h"

#include <algorithm>

#include "core/run/RunText.h"
#include "core/workers/WorkerPosts.h"

std::chrono::nanoseconds DefaultHangTime(const char* module) {
  return std::max<std::chrono::nanoseconds>(std::chrono::minutes(1), 20 * workers::SlowestPass(module));
}

std::optional<HungWorker> FindHungWorker(std::optional<std::chrono::nanoseconds> hangTime) {
  std::optional<HungWorker> hung;
  workers::ForEachLiveWorker([&](const workers::LiveWorker& worker) {
    if (hung || worker.progress == workers::Progress::None) return;
    if (worker.quiet < hangTime.value_or(DefaultHangTime(worker.module))) return;
    hung = HungWorker{worker.module, runtext::HungText(worker.progress == workers::Progress::Loop, worker.quiet,
                                                       workers::SlowestPass(worker.module))};
  });
  return hung;
}
