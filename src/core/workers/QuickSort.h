#pragma once
// TQuickSort: the quick-sort test (step 3, field qMips).

#include <atomic>
#include <string>
#include <vector>

#include "core/workers/Contract.h"
#include "core/workers/FaultInjection.h"

class TQuickSort : public TThread {
 public:
  static constexpr std::int32_t NominalCount = 1172700;  // 23454 x 50
  static constexpr int Count = 23454;
  static constexpr int Step = 3;

  TQuickSort() = default;
  const char* ClassName() const override { return "TQuickSort"; }

  // Step 3 of the run: appends the generated strings to list, polling halted once per string
  // (leaving without adding the string when it is true).
  static void BuildList(std::vector<std::string>& list, const std::atomic<bool>& halted);

  // QuickSortRange(list, L, R): every level is a protected part whose exception has
  // ReportFault("TQuickSort", "Exception") carried out. Public so that tests can sort with it.
  void QuickSortRange(std::vector<std::string>& list, int L, int R);

  // The checked result of a sort of the whole list: throws WrongResultError unless list is in
  // order and its checksum (the size and first 8 bytes of every string, in order) is the known one.
  static void CheckSorted(const std::vector<std::string>& list);

  // A whole pass's list, sort and check on the calling thread, for the confirmation of a wrong
  // result: true when the sorted list is wrong again. Its levels have no protected parts: the
  // replay's own recovery point takes a fault.
  static bool ReplayPass();

  // Deepest nesting of QuickSortRange reached by this object's last sort (1 = top level only).
  int LastDepth() const { return maxDepth_; }

 protected:
  void Execute() override;

 private:
  void Run();
  InjectedFault pending_ = nullptr;  // injected fault for the top level of this pass
  int depth_ = 0;
  int maxDepth_ = 0;
};
