#include "core/sensors/MachineChecks.h"

#include <cctype>
#include <cerrno>
#include <optional>
#include <regex>

#include <nlohmann/json.hpp>

#include "core/platform/Devices.h"
#include "core/platform/KernelLog.h"

namespace sensors {

namespace {

constexpr const char* kTag = "[Hardware Error]: ";

// "CPU 2: Machine Check: 0 Bank 5: bea0000000000108" (also "Machine Check Exception" when fatal)
// and the AMD decoder's "CPU:2 (19:21:0) MC5_STATUS[-|CE|...]: 0xdc2040000000011b".
const std::regex kEvent(R"(CPU (\d+): Machine Check(?: Exception)?: [0-9a-fA-F]+ Bank (\d+): (?:0x)?([0-9a-fA-F]+))");
const std::regex kDecodedEvent(R"(CPU:(\d+) \([^)]*\) MC(\d+)_STATUS\[[^\]]*\]: 0x([0-9a-fA-F]+))");
// "TSC 0 ADDR 1ffff86a940 MISC d012000100000086" and the decoder's "Error Addr: 0x1ffff86a940".
const std::regex kAddress(R"((?:\bADDR|Error Addr:) (?:0x)?([0-9a-fA-F]+))");
// The other lines of an event: its time stamp, registers, processor, and the hint after a fatal one.
// Also the summary "Machine check events logged": some kernels log it after thermal throttling,
// which a stress run brings about on a sound machine; a real event has records of its own.
const std::regex kEventDetail(
    R"(^(?:TSC|ADDR|MISC|PROCESSOR|RIP|SYND|IPID|Error Addr|Run the above|Machine check: |Machine check events logged))");

struct Event {
  std::string cpu, bank, status;
  std::optional<std::string> address;
  std::string Text() const {
    return "machine check: CPU " + cpu + " bank " + bank + " status 0x" + status +
           (address ? " address 0x" + *address : "");
  }
};

std::optional<Event> EventOf(const std::string& message) {
  std::smatch match;
  if (std::regex_search(message, match, kEvent) || std::regex_search(message, match, kDecodedEvent))
    return Event{match[1], match[2], match[3], std::nullopt};
  return std::nullopt;
}

std::string Lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

Sentence SystemReason(int error) { return Sentence::SystemWords(platform::ErrorText(error), error); }

Sentence ReasonOf(int error, const std::string& path) {
  if (Sentence reason = platform::HardwareFactsNotRead(); !reason.Empty()) return reason;
  if (error == EPERM || error == EACCES)
    return Sentence("SensorText", TRANSLATABLE("SensorText", "读取内核日志需要 root 权限 (dmesg_restrict)"));
  if (error == ENOENT) return Sentence("SensorText", TRANSLATABLE("SensorText", "%1 处没有内核日志"), {Sentence::Words(path)});
  return Sentence("SensorText", TRANSLATABLE("SensorText", "无法读取内核日志 %1: %2"),
                  {Sentence::Words(path), SystemReason(error)});
}

}  // namespace

std::string RecordText(const std::string& record) {
  static const std::regex prefix(R"(^(?:\d+,\d+,\d+,[^;]*;|\[\s*\d+\.\d+\]\s*))");
  std::smatch match;
  return std::regex_search(record, match, prefix) ? match.suffix().str() : record;
}

std::vector<std::string> MachineCheckTexts(const std::vector<std::string>& records) {
  std::vector<Event> events;
  std::optional<std::string> otherError;
  for (const std::string& record : records) {
    const std::string text = RecordText(record);
    const std::size_t tag = text.find(kTag);
    if (tag == std::string::npos) continue;
    const std::string message = text.substr(tag + std::char_traits<char>::length(kTag));
    std::smatch match;
    if (auto event = EventOf(message)) {
      events.push_back(*event);
    } else if (std::regex_search(message, match, kAddress) && !events.empty() && !events.back().address) {
      events.back().address = Lowered(match[1]);
    } else if (!std::regex_search(message, kEventDetail) && !otherError && !message.empty()) {
      otherError = message;
    }
  }
  std::vector<std::string> texts;
  for (Event& event : events) {
    event.status = Lowered(event.status);
    texts.push_back(event.Text());
  }
  if (texts.empty() && otherError) texts.push_back("kernel hardware error: " + *otherError);
  return texts;
}

MachineCheckLog::MachineCheckLog(const std::string& path, bool fromBoot)
    : log_(std::make_unique<platform::KernelLog>(path, fromBoot ? platform::KernelLog::From::Boot
                                                                 : platform::KernelLog::From::Now)) {
  state_.available = log_->IsOpen();
  if (!state_.available) state_.reason = ReasonOf(log_->OpenError(), path);
}

MachineCheckLog::~MachineCheckLog() = default;

std::vector<std::string> MachineCheckLog::ReadNew() {
  if (!state_.available) return {};
  const platform::KernelLog::Records records = log_->ReadNew();
  state_.overwritten = state_.overwritten || records.overwritten;
  if (records.error) state_.readError = SystemReason(records.error);
  std::vector<std::string> texts = MachineCheckTexts(records.lines);
  state_.count += texts.size();
  state_.latest.insert(state_.latest.end(), texts.begin(), texts.end());
  if (state_.latest.size() > MachineCheckState::LatestKept)
    state_.latest.erase(state_.latest.begin(), state_.latest.end() - MachineCheckState::LatestKept);
  return texts;
}

MachineCheckState ReadMachineChecksSinceBoot(const std::string& path) {
  MachineCheckLog log(path, true);
  (void)log.ReadNew();
  return log.State();
}

std::vector<std::string> MachineCheckLines(const MachineCheckState& state, const Language& language) {
  if (!state.available) return {Sentence("SensorText", TRANSLATABLE("SensorText", "机器检查: %1"), {state.reason}).In(language)};
  std::vector<std::string> lines = {
      Sentence("SensorText", TRANSLATABLE("SensorText", "内核日志中的机器检查: %1"), {Sentence::Words(std::to_string(state.count))})
          .In(language)};
  // An event as the kernel's record gives it, after its meaning.
  for (const std::string& text : state.latest)
    lines.push_back(Sentence("SensorText", TRANSLATABLE("SensorText", "  内核记录的硬件错误 (%1)"), {Sentence::Words(text)})
                        .In(language));
  if (state.overwritten)
    lines.push_back(Sentence("SensorText", TRANSLATABLE("SensorText", "  (内核在读取记录之前覆盖了它们)")).In(language));
  if (!state.readError.Empty())
    lines.push_back(Sentence("SensorText", TRANSLATABLE("SensorText", "  (读取内核日志失败: %1)"), {state.readError}).In(language));
  return lines;
}

nlohmann::json ToJson(const MachineCheckState& state) {
  if (!state.available) return {{"available", false}, {"reason", state.reason.English()}};
  nlohmann::json json = {{"available", true}, {"count", state.count}, {"latest", state.latest}};
  if (state.overwritten) json["records_overwritten"] = true;
  if (!state.readError.Empty()) json["read_error"] = state.readError.English();
  return json;
}

}  // namespace sensors
