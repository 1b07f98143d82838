#pragma once
// The run journal: JSON lines in $XDG_STATE_HOME/kelvara/journal.jsonl that outlive a crash or a
// hard reset. Every run appends a start record, a progress record every 10 s, each fault and
// an end record; each record is one write followed by fdatasync. A fatal signal adds a last
// record from its handler (see SetLastWords in platform/Faults.h), prepared at every progress record.
//
// The journal rotates at 10 MiB, keeping one older file (journal.jsonl.1). A journal that cannot
// be written is reported once and the run goes on without it. When reading, a torn or garbled
// line is skipped.
//
// Record fields: "type" (start, progress, fault, end, fatal), "time" (ISO 8601, UTC), "run" (an
// id shared by the records of one run), and per type: start "mode", "version", "machine",
// "process" (the writing process's "id" and "start", see platform::ProcessStartMark);
// progress and end "elapsed" (seconds) and "tests" ([{"name", "passes", "score", "median"}]: the
// latest score and the median of the run so far; journals before the median lack it); fault
// "module", "text", "elapsed"; end "result". Progress, fault, end and fatal records carry
// "sensors", the latest sensor sample (see sensors::ToJson), when the run samples any.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/Files.h"
#include "core/platform/Translatable.h"

// The state of one test as the journal records it.
struct TestProgress {
  std::string name;  // "quicksort"
  std::int64_t passes = 0;
  double score = 0;  // latest score
  std::optional<double> median;  // of the run's scores so far (a thinned sample of a long run)
};

struct RunProgress {
  double elapsedSeconds = 0;
  std::vector<TestProgress> tests;
  nlohmann::json sensors = nullptr;  // the latest sensor sample; null: none (the record leaves it out)
};

struct InterruptedRun;

// The default journal: $XDG_STATE_HOME/kelvara/journal.jsonl.
std::string DefaultJournalPath();

// The records of the journal at path and its older file, oldest first; lines that are not whole
// JSON objects with a type are skipped, and a missing file has none.
std::vector<nlohmann::json> ReadJournalRecords(const std::string& path = DefaultJournalPath());

class TJournal {
 public:
  static constexpr std::uint64_t kRotateBytes = 10u * 1024 * 1024;
  // Told once, with the file and the reason, when the journal cannot be written.
  using ErrorSink = std::function<void(const Sentence& message)>;

  // Opens nothing yet: the first record creates the folder and the file.
  explicit TJournal(std::string path = DefaultJournalPath(), ErrorSink reportError = {},
                    std::uint64_t rotateBytes = kRotateBytes);
  ~TJournal();
  TJournal(const TJournal&) = delete;
  TJournal& operator=(const TJournal&) = delete;

  void Start(const std::string& mode, const std::string& version, const nlohmann::json& machine);
  void Progress(const RunProgress& progress);
  // triage: a wrong result's confirmation (sweep::ToJson), when there was one.
  void Fault(const std::string& module, const std::string& text, double elapsedSeconds,
             const nlohmann::json& sensors = nullptr, const nlohmann::json& triage = nullptr);
  void End(const std::string& result, const RunProgress& progress);
  // Ends a run that never wrote its own end (see FindInterruptedRun) with an end record of
  // result "did-not-end" and the state it last recorded, once a front end has told the user of
  // it: the notice comes once, not at every start.
  void EndInterrupted(const InterruptedRun& run);
  // Ends a run whose process ended without its end record, as its supervisor saw it end: a fault
  // record (module, text) and an end record of result with the state the run last recorded.
  void EndRunOfEndedProcess(const InterruptedRun& run, const std::string& module, const std::string& text,
                            const std::string& result);

  const std::string& Path() const { return path_; }

 private:
  nlohmann::json Record(const char* type) const;
  void Append(const nlohmann::json& record);
  void OpenIfNeeded();
  void RotateIfFull(std::size_t nextRecordBytes);
  void PrepareFatalRecord(const RunProgress& progress);
  void AppendEndOf(const InterruptedRun& run, const std::string& result);

  std::string path_;
  ErrorSink reportError_;
  std::uint64_t rotateBytes_;
  std::unique_ptr<platform::DurableAppendFile> file_;
  std::string run_;
  std::string mode_;
  bool errorReported_ = false;
};

// The last run of a journal that has no end record.
struct InterruptedRun {
  std::string start;       // time of its start record
  std::string mode;
  std::string lastTime;    // time of its last record
  std::string lastType;    // type of that record ("progress", "fatal", ...)
  double elapsedSeconds = 0;  // the latest elapsed time the run recorded
  std::vector<TestProgress> tests;  // the latest scores
  std::string run;         // its id
  int processId = 0;       // the process that wrote it, when its start record says
};

// Reads the journal at path (and its older file) and returns the latest run that has no end
// record and whose process no longer runs: a run of another program going on at the same time
// (a second kvstress, the window beside kvstress) is not interrupted. A start record without its
// process (an older journal's) counts as a process that is gone. Torn and garbled lines are
// skipped; a missing journal has no interrupted run.
std::optional<InterruptedRun> FindInterruptedRun(const std::string& path = DefaultJournalPath());

// The block both front ends show for an interrupted run, in language. timeText writes the time of
// a record (UTC in ISO 8601, as the journal holds it) as the front end shows times; without it
// the journal's form stays. The mode, the record's type and the tests are the journal's names.
std::vector<std::string> InterruptedRunLines(const InterruptedRun& run,
                                             const std::function<std::string(const std::string&)>& timeText = {},
                                             const Language& language = EnglishLanguage());
nlohmann::json InterruptedRunJson(const InterruptedRun& run);
