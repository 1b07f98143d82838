#include "core/run/RunText.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "core/platform/Faults.h"
#include "core/platform/Time.h"
#include "core/workers/TestTable.h"

namespace runtext {

namespace {

// text without the blanks at either end.
std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::vector<std::string> Banner() {
  return {"Kelvara 6.0 [Basalt]", "Copyright (C) 2001-2026 the Kelvara developers", ""};
}

std::string Marker(const char* caption, double now) { return caption + ConsoleDateTime(now); }

std::string ConsoleDateTime(double dateTime) {
  return platform::FormatLongTime(dateTime) + ", " + platform::FormatShortDate(dateTime);
}

std::vector<std::string> FaultBlock(const std::string& moduleName, const std::string& errorText,
                                    FaultKind kind, const std::string& cause) {
  using namespace platform::FaultBlock;
  std::vector<std::string> block{std::string(), Module + moduleName};
  if (kind == FaultKind::WrongResult) {
    block.push_back(Error + std::string(WrongResult));
    block.push_back(" " + errorText);
  } else {
    block.push_back(Error + errorText);
  }
  if (!cause.empty()) block.push_back(" Error caused by: " + cause);
  block.insert(block.end(), {Fatal, End, kind == FaultKind::Environment ? Stopped : Unstable});
  return block;
}

namespace {
// Seconds as a person reads them: whole seconds from 10 s on, one decimal below.
std::string SecondsNumber(std::chrono::nanoseconds time) {
  const double seconds = std::chrono::duration<double>(time).count();
  char text[32];
  std::snprintf(text, sizeof text, seconds >= 10 ? "%.0f" : "%.1f", seconds);
  return text;
}

std::string SecondsText(std::chrono::nanoseconds time) { return SecondsNumber(time) + " s"; }

std::string ModuleList(const std::vector<std::string>& modules) {
  std::string list;
  for (std::size_t i = 0; i < modules.size(); ++i) list += (i == 0 ? "" : ", ") + modules[i];
  return list;
}

// The language of a translation of this context; its parts are words that stay.
Language LanguageOf(const Translation& translate) {
  return {[translate](const char*, const char* text) { return translate(text); },
          [](int, const std::string& words) { return words; }};
}

// The parts of line when it has the form of pattern (a text with %1, %2, ...), by their numbers;
// nothing when it has not. Each part ends where the text after it first appears.
std::optional<std::vector<Sentence>> PartsOf(std::string_view line, std::string_view pattern) {
  std::vector<std::pair<int, std::string_view>> literals{{0, {}}};  // each text and the part before it
  for (std::size_t i = 0, start = 0;; ++i) {
    if (i >= pattern.size()) {
      literals.back().second = pattern.substr(start);
      break;
    }
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      literals.back().second = pattern.substr(start, i - start);
      literals.push_back({pattern[i + 1] - '0', {}});
      start = i + 2;
      ++i;
    }
  }
  if (!line.starts_with(literals.front().second)) return std::nullopt;
  line.remove_prefix(literals.front().second.size());
  std::vector<Sentence> parts(literals.size() - 1);
  for (std::size_t i = 1; i < literals.size(); ++i) {
    const std::string_view text = literals[i].second;
    const bool last = i + 1 == literals.size();
    const std::size_t end = last ? (line.ends_with(text) ? line.size() - text.size() : std::string_view::npos)
                                 : line.find(text);
    if (end == std::string_view::npos || literals[i].first > int(parts.size())) return std::nullopt;
    parts[std::size_t(literals[i].first - 1)] = Sentence::Words(std::string(line.substr(0, end)));
    line.remove_prefix(end + text.size());
  }
  return parts;
}
}  // namespace

std::string HungText(bool loop, std::chrono::nanoseconds quiet, std::chrono::nanoseconds slowestPass) {
  if (loop) return "no progress for " + SecondsText(quiet);
  return "no pass for " + SecondsText(quiet) +
         (slowestPass.count() > 0 ? " (its slowest pass so far took " + SecondsText(slowestPass) + ")"
                                  : std::string(" (no pass of it has ended yet)"));
}

std::string NotStoppedText(const std::vector<std::string>& modules, std::chrono::milliseconds limit) {
  return "not stopped after " + SecondsText(limit) + (modules.empty() ? "" : ": " + ModuleList(modules));
}

std::string NotStoppedLine(const std::vector<std::string>& modules, std::chrono::milliseconds limit) {
  return Sentence("RunText", NotStoppedCaption,
                  {Sentence::Words(SecondsNumber(limit)), Sentence::Words(ModuleList(modules))})
      .In(LanguageOf([](const char* text) { return std::string(text); }));
}

std::string FaultText(const std::string& errorText, FaultKind kind) {
  return kind == FaultKind::WrongResult ? std::string(platform::FaultBlock::WrongResult) + ": " + errorText
                                        : errorText;
}

std::string TriageLine(const sweep::Triage& triage) {
  static_assert(std::size(TriageCaptions) == std::size_t(sweep::Classification::Unconfirmed) + 2,
                "a caption for every classification and one for stopped replays");
  std::string counts;
  for (const sweep::Replays& replays : {triage.failing, triage.other})
    if (replays.cpu >= 0)
      counts += (counts.empty() ? "CPU " : ", CPU ") + std::to_string(replays.cpu) + ": " +
                std::to_string(replays.wrong) + "/" + std::to_string(replays.runs);
  return TriageCaptions[triage.stopped ? std::size(TriageCaptions) - 1 : std::size_t(triage.classification)] +
         counts;
}

std::vector<std::string> TimingFaultBlock(const TimingFault& fault) {
  return {"",
          "Error message recieved from module Timer",
          " Error: Timing error",
          " Fatal: Yes",
          " Error caused by:",
          "   m1 = " + std::to_string(fault.m1),
          "   m2 = " + std::to_string(fault.m2),
          "End of Message.",
          TRANSLATABLE("RunText", "测试停止.")};
}

std::string TranslatedLine(const std::string& line, const Translation& translate) {
  std::string whole = translate(line.c_str());
  if (whole != line) return whole;
  using Captions = std::span<const char* const>;
  for (const Captions captions : {Captions(MarkerCaptions), Captions(TriageCaptions)})
    for (const char* caption : captions) {
      const std::string_view start(caption);
      if (line.starts_with(start)) return translate(caption) + line.substr(start.size());
    }
  for (const char* pattern : LinesWithParts)
    if (std::optional<std::vector<Sentence>> parts = PartsOf(line, pattern))
      return Sentence("RunText", pattern, std::move(*parts)).In(LanguageOf(translate));
  return whole;
}

std::string TestCaption(const TestEntry& test, const Translation& translate) {
  const std::string text = translate(test.label ? test.label : test.consoleLine);
  std::string_view caption = Trimmed(text);
  if (caption.starts_with('-')) caption.remove_prefix(1);
  if (caption.ends_with(':')) caption.remove_suffix(1);
  return std::string(Trimmed(caption));
}

}  // namespace runtext
