#pragma once
// The lines a run writes, so that every front end prints the same text: the banner, the
// marker lines with their time stamps, the troubleshooting lines and the fault blocks.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/run/ElapsedTime.h"
#include "core/platform/Translatable.h"
#include "core/sweep/Triage.h"
#include "core/workers/Contract.h"

struct TestEntry;

namespace runtext {

// What the console shows before a run and again at every start.
std::vector<std::string> Banner();

// The captions of the marker lines; a marker is the caption followed by the time and date.
inline constexpr const char* NormalStarted = TRANSLATABLE("RunText", "测试开始于         ");
inline constexpr const char* NormalEnded = TRANSLATABLE("RunText", "测试结束于         ");
inline constexpr const char* HeatStarted = TRANSLATABLE("RunText", "CPU 热负荷开始于       ");
inline constexpr const char* HeatEnded = TRANSLATABLE("RunText", "CPU 热负荷结束于       ");
inline constexpr const char* TroubleshootingStarted = TRANSLATABLE("RunText", "发现故障开始于             ");
inline constexpr const char* TroubleshootingEnded = TRANSLATABLE("RunText", "发现故障结束于              ");
inline constexpr const char* TroubleshootingHint = TRANSLATABLE("RunText", "想要继续下个测试请按 下个             .");
// Every marker caption, for a front end that shows the markers in another language.
inline constexpr const char* MarkerCaptions[] = {NormalStarted, NormalEnded,           HeatStarted,
                                                 HeatEnded,     TroubleshootingStarted, TroubleshootingEnded};

// caption + "<long time>, <short date>" of the local date-time now.
std::string Marker(const char* caption, double now);
// A local date-time as the console's lines give it: the user's long time, a comma, the short date.
std::string ConsoleDateTime(double dateTime);

// The block of a worker's fault report: an empty line, the module, the error text, " Fatal: Yes",
// "End of Message." and the verdict of its kind ("Testing Stopped, your system is unstable." or,
// for an error of the environment, "Testing Stopped."). For a wrong result the error line is
// " Error: Wrong result" and errorText (what was expected and what came) follows it on a line
// of its own. A cause (what a hardware fault did and where) follows the error line as
// " Error caused by: " and the cause.
std::vector<std::string> FaultBlock(const std::string& moduleName, const std::string& errorText,
                                    FaultKind kind, const std::string& cause = {});

// The error text of a worker that made no progress for quiet: "no pass for 62 s (its slowest
// pass so far took 0.9 s)", "... (no pass of it has ended yet)", or for a loop "no progress for
// 62 s".
std::string HungText(bool loop, std::chrono::nanoseconds quiet, std::chrono::nanoseconds slowestPass);

// The console lines whose parts vary, with %1, %2, ... where the parts go: the run writes them in
// Chinese, and TranslatedLine finds their parts again to give them in a front end's language.
// The workers that did not drain: "10 秒后仍未停止: TCache, TPeripherals".
inline constexpr const char* NotStoppedCaption = TRANSLATABLE("RunText", "%1 秒后仍未停止: %2");
inline constexpr const char* LinesWithParts[] = {NotStoppedCaption};

// The line that names the workers that did not drain, in English "Not stopped after 10 s:
// TCache, TPeripherals".
std::string NotStoppedLine(const std::vector<std::string>& modules, std::chrono::milliseconds limit);
// "not stopped after 10 s: TCache, TPeripherals", for a verdict line.
std::string NotStoppedText(const std::vector<std::string>& modules, std::chrono::milliseconds limit);

// The text a fault leaves in the summary and the journal: the error text, for a wrong result
// after "Wrong result: ".
std::string FaultText(const std::string& errorText, FaultKind kind);

// The captions of a wrong result's confirmation, by its classification (sweep::Classification's
// order), and the one of replays that a stop ended.
inline constexpr const char* TriageCaptions[] = {
    TRANSLATABLE("RunText", "重放确认 (错误/次数): 此核心计算错误, "),
    TRANSLATABLE("RunText", "重放确认 (错误/次数): 在出错的 CPU 上间歇出错, "),
    TRANSLATABLE("RunText", "重放确认 (错误/次数): 不是此核心 (内存通路或程序), "),
    TRANSLATABLE("RunText", "重放确认 (错误/次数): 未在另一个 CPU 上确认, "),
    TRANSLATABLE("RunText", "重放确认 (错误/次数): 已停止, ")};

// The console line of a wrong result's confirmation: its caption, then the wrong replays of the
// runs on each CPU ("CPU 3: 3/3, CPU 0: 0/3").
std::string TriageLine(const sweep::Triage& triage);

// The block of the timing watchdog's fault, with the minutes of its last two evaluations.
std::vector<std::string> TimingFaultBlock(const TimingFault& fault);

// The elapsed-time text before the first run: "否" (no).
inline constexpr const char* NoRunYet = TRANSLATABLE("RunText", "否");

// A text of this context in a front end's language: its translation, or the text as it is.
using Translation = std::function<std::string(const char* text)>;

// A console line in a front end's language: a whole line that has a translation (the
// troubleshooting lines, a test's line), a marker or confirmation line with its caption
// translated and the rest (a time stamp, counts) kept, a line with parts (LinesWithParts)
// translated around its parts, or the line as it is (the fault block lines, which read the same
// in every language).
std::string TranslatedLine(const std::string& line, const Translation& translate);

// A test's name in a front end's language: its score field's label without the colon
// ("快速分类"), or for the memory and vector tests the name of their console line ("内存测试").
std::string TestCaption(const TestEntry& test, const Translation& translate);

}  // namespace runtext
