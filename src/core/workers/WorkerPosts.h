#pragma once
// What worker threads hand over to their host: a board of slots, one per live worker thread.
// A worker writes only its own slot and publishes each post (its pass's score, its fault) with
// one atomic operation; the host reads the board on its own thread. No lock, queue or other
// shared state is held while a worker posts, so a fault at any instruction of a worker's thread
// (in its pass, in its report, inside the C library) leaves at most its own post unpublished,
// and its run's guard posts the fault in its place. Nothing here allocates on a worker's thread.
//
// A slot is claimed for a worker by the thread that starts it, belongs to the worker's thread
// while it runs, and is freed by the host once the thread has ended and its posts were taken.
// Posts belong to the run (the epoch) in which their worker started: a worker that outlives its
// run (one that did not stop) is never counted in a later one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/platform/Faults.h"

enum class FaultKind;
class TestHost;

namespace workers {

// How the host tells a live worker from a stuck one: a test worker finishes its one pass with a
// score; a heat-load worker marks progress in its loop; a peripherals sub-worker is not watched.
enum class Progress : std::uint8_t { Pass, Loop, None };

// Slots on the board: more than the worker threads a run may have at once.
inline constexpr int BoardSlots = 8192;

// Claims a slot for a worker of class module about to start; -1 when the board is full.
// On the starting thread.
int ClaimSlot(const char* module, Progress progress);
// Gives a claimed slot back unused (its thread could not start).
void ReleaseUnstartedSlot(int slot);

// ---- On the worker's own thread ----------------------------------------------------------------

// The calling thread's slot for the life of the thread (set when it starts, -1 on other threads).
void EnterSlot(int slot);
int OwnSlot();
// The thread ends: its slot can be freed once its posts are taken.
void LeaveSlot();

// Posts the pass's score for the test of step; at most once per worker thread. Then the host is
// told. A thread without a slot (a test driving the contract by hand) delivers at once.
void PostScore(int step, double result);
// Posts a fault: the first of the thread only (the run halts on it); where, when given, is the
// hardware fault. The texts are copied (cut at the slot's size), and the CPU the thread runs on
// and its pass's replay seed (ReplaySeed of ResultCheck.h) go with them. Then the host is told.
void PostFault(std::string_view module, std::string_view errorText, FaultKind kind,
               const platform::FaultRecord* where = nullptr);
// The CPU a fault's post names: where the posting thread runs (platform::GetCurrentProcessorNumber),
// or what a test's numbering says (nullptr gives the platform's back).
void SetFaultCpuSource(int (*currentCpu)());
// A sign of life: a looping worker's, or a long pass's between its parts; cheap enough for once
// every few thousand steps of a loop.
void MarkProgress();

// ---- On the host's thread --------------------------------------------------------------------

// A new run: posts of workers started before it are dropped, never delivered.
void BeginPostEpoch();

// Delivers the pending posts of the current run to host (a fault before the score of the same
// worker), and frees the slots of ended threads. One caller at a time: the host's thread, or a
// worker's thread under the host's lock. Each delivery may start a successor's thread, so a
// host that must keep a rhythm gives a time budget: once it is spent, the call returns false
// and the next one goes on where this one stopped.
bool TakePosts(TestHost& host,
               std::chrono::nanoseconds budget = std::chrono::nanoseconds(std::chrono::nanoseconds::max()));

// A worker of the current run that has not finished: its class, how it shows progress, and how
// long it has shown none (since it started, or since its last mark of progress).
struct LiveWorker {
  const char* module;  // valid during the visit
  Progress progress;
  std::chrono::nanoseconds quiet;
};
void ForEachLiveWorker(const std::function<void(const LiveWorker&)>& visit);

// The result of the last score post of step that a host took (LastReportedResult of Contract.h).
double LastReportedResultOf(int step);

// What a pass of a test took, from its worker's start to its post: kept by TakePosts for the
// host, per worker class (the slowest pass of the current run).
std::chrono::nanoseconds SlowestPass(const char* module);

}  // namespace workers
