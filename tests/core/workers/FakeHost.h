#pragma once
// A TestHost without a controller: runs every synchronised step at once on the calling thread
// (one at a time, as the controller's thread would), keeps the score texts, records every
// score change and every fault report, and halts testing on the first fault as ReportFault does.

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/workers/Contract.h"
#include "core/workers/TestState.h"

class FakeHost : public TestHost {
 public:
  struct Fault {
    std::string module, text;
    FaultKind kind = FaultKind::Unstable;
    std::string cause = {};  // what a hardware fault did and where
    FaultOrigin origin = {};
  };

  void Synchronize(const std::function<void()>& step) override {
    std::lock_guard lock(mutex_);
    step();
  }
  std::string ScoreText(int step) const override { return fields_.at(std::size_t(step)); }
  void SetScoreText(int step, const std::string& text, double) override {
    fields_.at(std::size_t(step)) = text;
    changes_.push_back({step, text});
    if (onChange) onChange(step);
  }
  void ReportFault(const std::string& moduleName, const std::string& errorText,
                   FaultKind kind = FaultKind::Unstable) override {
    ReportFaultWithCause(moduleName, errorText, kind, {});
  }
  void ReportFaultWithCause(const std::string& moduleName, const std::string& errorText, FaultKind kind,
                            const FaultOrigin& origin) override {
    calls_.push_back({moduleName, errorText, kind, origin.cause, origin});
    if (TestHalted.load()) return;
    TestHalted.store(true);
    faults_.push_back({moduleName, errorText, kind, origin.cause, origin});
  }

  // Copies taken under the host's lock.
  std::vector<Fault> Faults() {
    std::lock_guard lock(mutex_);
    return faults_;
  }
  std::vector<Fault> FaultCalls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::pair<int, std::string>> Changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  std::string Field(int step) {
    std::lock_guard lock(mutex_);
    return fields_.at(std::size_t(step));
  }
  void SetField(int step, const std::string& text) {
    std::lock_guard lock(mutex_);
    fields_.at(std::size_t(step)) = text;
  }

  // What the host does with a new score (runs inside the synchronised step), e.g. a successor start.
  std::function<void(int)> onChange;

 private:
  std::recursive_mutex mutex_;
  std::array<std::string, 7> fields_{"0", "0", "0", "0", "0", "0", "0"};
  std::vector<std::pair<int, std::string>> changes_;
  std::vector<Fault> faults_;
  std::vector<Fault> calls_;
};
