#include "core/run/Journal.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <random>
#include <sstream>
#include <unordered_set>

#include "core/platform/Faults.h"
#include "core/platform/Process.h"
#include "core/platform/Time.h"
#include "core/run/ElapsedTime.h"

namespace {

using nlohmann::json;

constexpr const char* kOlderSuffix = ".1";

std::string NewRunId() {
  std::random_device random;
  std::ostringstream id;
  id << std::hex << std::setfill('0') << std::setw(8) << random() << std::setw(8) << random();
  return id.str();
}

json TestsJson(const std::vector<TestProgress>& tests) {
  json array = json::array();
  for (const TestProgress& test : tests) {
    json entry = {{"name", test.name}, {"passes", test.passes}, {"score", test.score}};
    if (test.median) entry["median"] = *test.median;
    array.push_back(std::move(entry));
  }
  return array;
}

std::vector<TestProgress> TestsOf(const json& array) {
  std::vector<TestProgress> tests;
  if (!array.is_array()) return tests;
  for (const json& test : array) {
    if (!test.is_object()) continue;
    TestProgress progress{test.value("name", std::string()), test.value("passes", std::int64_t{0}),
                          test.value("score", 0.0), std::nullopt};
    if (const auto median = test.find("median"); median != test.end() && median->is_number())
      progress.median = median->get<double>();
    tests.push_back(std::move(progress));
  }
  return tests;
}

void AddSensors(json& record, const json& sensors) {
  if (!sensors.is_null()) record["sensors"] = sensors;
}

std::string Text(const json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The process that writes the records of a run: its id and when it started (see
// platform::ProcessStartMark), so that a run whose process still runs is never taken for one that
// was interrupted.
json ThisProcess() {
  const int id = platform::CurrentProcessId();
  return {{"id", id}, {"start", platform::ProcessStartMark(id)}};
}

// Whether the process of a start record runs now, another than this one: the same id with the
// same start. A start that cannot be read (another user's process where /proc hides it) leaves
// the id alone to say it. A record without its process (written before they were recorded) has
// none that runs. This process asks before its own runs start, so a run of its own without an end
// is one it left.
// The process id a start record carries; 0 when it carries none (an older journal's).
int ProcessIdOf(const json& start) {
  const auto process = start.find("process");
  if (process == start.end() || !process->is_object()) return 0;
  const auto id = process->find("id");
  return id != process->end() && id->is_number_integer() ? id->get<int>() : 0;
}

bool OtherProcessStillRuns(const json& start) {
  const int pid = ProcessIdOf(start);
  if (pid == 0 || pid == platform::CurrentProcessId()) return false;
  const json& process = start["process"];
  const std::string mark = platform::ProcessStartMark(pid);
  return mark.empty() ? platform::ProcessRunning(pid) : mark == Text(process, "start");
}

// Elapsed seconds as the block shows them: "1 h 02 min 05 s", the units in language.
std::string DurationText(double seconds, const Language& language) {
  enum Unit { Hours = 3, Minutes, Seconds };  // in ElapsedUnits
  const auto unit = [&language](Unit index) { return language.translate("RunText", ElapsedUnits[index]); };
  const auto total = static_cast<std::int64_t>(seconds < 0 ? 0 : seconds);
  std::ostringstream text;
  if (total >= 3600) text << total / 3600 << ' ' << unit(Hours) << ' ';
  if (total >= 60)
    text << std::setfill('0') << std::setw(total >= 3600 ? 2 : 1) << total / 60 % 60 << ' ' << unit(Minutes) << ' ';
  text << std::setfill('0') << std::setw(total >= 60 ? 2 : 1) << total % 60 << ' ' << unit(Seconds);
  return text.str();
}

}  // namespace

std::vector<json> ReadJournalRecords(const std::string& path) {
  std::vector<json> records;
  for (const std::string& file : {path + kOlderSuffix, path}) {
    std::string text;
    try {
      text = platform::ReadWholeFile(file);
    } catch (const platform::FileError&) {
      continue;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      json record = json::parse(line, nullptr, /*allow_exceptions=*/false);
      if (record.is_object() && record.contains("type") && record["type"].is_string())
        records.push_back(std::move(record));
    }
  }
  return records;
}

std::string DefaultJournalPath() { return platform::StateFolder() + "journal.jsonl"; }

TJournal::TJournal(std::string path, ErrorSink reportError, std::uint64_t rotateBytes)
    : path_(std::move(path)), reportError_(std::move(reportError)), rotateBytes_(rotateBytes) {}

TJournal::~TJournal() {
  if (file_) platform::ClearLastWords();
}

json TJournal::Record(const char* type) const {
  return {{"type", type}, {"time", platform::UtcNowIso8601()}, {"run", run_}};
}

void TJournal::Start(const std::string& mode, const std::string& version, const json& machine) {
  run_ = NewRunId();
  mode_ = mode;
  json record = Record("start");
  record["mode"] = mode;
  record["version"] = version;
  record["machine"] = machine;
  record["process"] = ThisProcess();
  Append(record);
  PrepareFatalRecord({});
}

void TJournal::Progress(const RunProgress& progress) {
  json record = Record("progress");
  record["elapsed"] = progress.elapsedSeconds;
  record["tests"] = TestsJson(progress.tests);
  AddSensors(record, progress.sensors);
  Append(record);
  PrepareFatalRecord(progress);
}

void TJournal::Fault(const std::string& module, const std::string& text, double elapsedSeconds,
                     const json& sensors, const json& triage) {
  json record = Record("fault");
  record["module"] = module;
  record["text"] = text;
  record["elapsed"] = elapsedSeconds;
  if (!triage.is_null()) record["triage"] = triage;
  AddSensors(record, sensors);
  Append(record);
}

void TJournal::End(const std::string& result, const RunProgress& progress) {
  json record = Record("end");
  record["result"] = result;
  record["elapsed"] = progress.elapsedSeconds;
  record["tests"] = TestsJson(progress.tests);
  AddSensors(record, progress.sensors);
  Append(record);
  platform::ClearLastWords();
}

void TJournal::EndInterrupted(const InterruptedRun& run) { AppendEndOf(run, "did-not-end"); }

void TJournal::EndRunOfEndedProcess(const InterruptedRun& run, const std::string& module, const std::string& text,
                                    const std::string& result) {
  json fault = {{"type", "fault"}, {"time", platform::UtcNowIso8601()}, {"run", run.run}};
  fault["module"] = module;
  fault["text"] = text;
  fault["elapsed"] = run.elapsedSeconds;
  Append(fault);
  AppendEndOf(run, result);
}

// The end record of another process's run, with the state it last recorded.
void TJournal::AppendEndOf(const InterruptedRun& run, const std::string& result) {
  json record = {{"type", "end"}, {"time", platform::UtcNowIso8601()}, {"run", run.run}};
  record["result"] = result;
  record["elapsed"] = run.elapsedSeconds;
  record["tests"] = TestsJson(run.tests);
  Append(record);
}

// The record a fatal signal's handler writes: this run's latest state around the signal's
// name, with the time of the preparation (at most one progress interval before the end).
void TJournal::PrepareFatalRecord(const RunProgress& progress) {
  if (!file_) return;
  json record = Record("fatal");
  record["mode"] = mode_;
  record["elapsed"] = progress.elapsedSeconds;
  record["tests"] = TestsJson(progress.tests);
  AddSensors(record, progress.sensors);
  record["signal"] = "";
  // The handler puts the signal's name between the two halves, inside the empty string.
  const std::string text = record.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::string marker = "\"signal\":\"";
  const std::size_t split = text.find(marker) + marker.size();
  (void)platform::SetLastWords(file_->Descriptor(), text.substr(0, split), text.substr(split) + "\n");
}

void TJournal::Append(const json& record) {
  std::string line = record.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  try {
    OpenIfNeeded();
    RotateIfFull(line.size());
    // A line torn by a crash is closed first, so that it does not swallow this record.
    if (file_->LastByte() != '\n') line.insert(0, 1, '\n');
    file_->Append(line);
  } catch (const platform::FileError& error) {
    if (!errorReported_ && reportError_)
      reportError_(Sentence("RunText", TRANSLATABLE("RunText", "日志: %1; 运行继续, 不写日志"),
                            {Sentence::SystemWords(error.what(), error.error())}));
    errorReported_ = true;
  }
}

void TJournal::OpenIfNeeded() {
  if (file_) return;
  // The folder by the system's own separators ('\\' and '/' on Windows).
  const std::string folder = std::filesystem::path(path_).parent_path().string();
  if (!folder.empty()) platform::CreateFolders(folder);
  file_ = std::make_unique<platform::DurableAppendFile>(path_);
}

void TJournal::RotateIfFull(std::size_t nextRecordBytes) {
  const std::uint64_t size = file_->Size();
  if (size == 0 || size + nextRecordBytes <= rotateBytes_) return;
  platform::ClearLastWords();
  file_.reset();
  platform::RenameFile(path_, path_ + kOlderSuffix);
  file_ = std::make_unique<platform::DurableAppendFile>(path_);
}

std::optional<InterruptedRun> FindInterruptedRun(const std::string& path) {
  const std::vector<json> records = ReadJournalRecords(path);
  std::unordered_set<std::string> ended;
  for (const json& record : records)
    if (Text(record, "type") == "end") ended.insert(Text(record, "run"));
  const auto start = std::find_if(records.rbegin(), records.rend(), [&ended](const json& r) {
    return Text(r, "type") == "start" && !ended.contains(Text(r, "run")) && !OtherProcessStillRuns(r);
  });
  if (start == records.rend()) return std::nullopt;
  const std::string run = Text(*start, "run");
  InterruptedRun found;
  found.run = run;
  found.start = Text(*start, "time");
  found.mode = Text(*start, "mode");
  found.processId = ProcessIdOf(*start);
  found.lastTime = found.start;
  found.lastType = "start";
  for (auto it = start.base(); it != records.end(); ++it) {
    const json& record = *it;
    if (Text(record, "run") != run) continue;
    const std::string type = Text(record, "type");
    found.lastTime = Text(record, "time");
    found.lastType = type;
    if (const auto elapsed = record.find("elapsed"); elapsed != record.end() && elapsed->is_number())
      found.elapsedSeconds = elapsed->get<double>();
    if (record.contains("tests")) found.tests = TestsOf(record["tests"]);
  }
  return found;
}

std::vector<std::string> InterruptedRunLines(const InterruptedRun& run,
                                             const std::function<std::string(const std::string&)>& timeText,
                                             const Language& language) {
  const auto shown = [&timeText](const std::string& time) { return Sentence::Words(timeText ? timeText(time) : time); };
  std::vector<std::string> lines = {
      Sentence("RunText", TRANSLATABLE("RunText", "上次运行没有结束: 它被中断了 (崩溃, 断电或重启).")).In(language),
      Sentence("RunText", TRANSLATABLE("RunText", "  开始于:        %1 (模式 %2)"),
               {shown(run.start), Sentence::Words(run.mode)}).In(language),
      Sentence("RunText", TRANSLATABLE("RunText", "  最后记录:      %1 (%2), 运行了 %3"),
               {shown(run.lastTime), Sentence::Words(run.lastType),
                Sentence::Words(DurationText(run.elapsedSeconds, language))}).In(language)};
  if (!run.tests.empty()) {
    std::ostringstream scores;
    scores << Sentence("RunText", TRANSLATABLE("RunText", "  最后得分: ")).In(language);
    for (const TestProgress& test : run.tests)
      scores << ' ' << test.name << ' ' << std::fixed << std::setprecision(2) << test.score;
    lines.push_back(scores.str());
  }
  return lines;
}

json InterruptedRunJson(const InterruptedRun& run) {
  return {{"start", run.start},      {"mode", run.mode},
          {"last_record", run.lastTime}, {"last_record_type", run.lastType},
          {"elapsed", run.elapsedSeconds}, {"tests", TestsJson(run.tests)}};
}
