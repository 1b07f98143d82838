#include "core/sensors/HardwareErrors.h"

#include <nlohmann/json.hpp>

#include "core/platform/Devices.h"
#include "core/platform/Files.h"
#include "core/sensors/Layout.h"

namespace sensors {

namespace {

// A counter file's count; a file that is missing gives nothing, one that exists but cannot be
// read (or holds no count) is named in unreadable.
std::optional<std::uint64_t> ReadCount(const std::string& path, HardwareErrors& errors) {
  if (!platform::FileExists(path)) return std::nullopt;
  long long count = 0;
  const auto text = ReadText(path);
  if (text && ParseAttribute(*text, count) && count >= 0) return static_cast<std::uint64_t>(count);
  errors.unreadable.push_back(path);
  return std::nullopt;
}

void ReadDimms(const std::string& controllerPath, const std::string& controller, HardwareErrors& errors) {
  for (const auto& [number, dimm] : NumberedEntries(controllerPath, "dimm")) {
    const std::string path = controllerPath + "/" + dimm;
    errors.modules.push_back({controller + "/" + dimm, ReadText(path + "/dimm_label").value_or(""),
                              ReadCount(path + "/dimm_ce_count", errors), ReadCount(path + "/dimm_ue_count", errors)});
  }
}

void ReadCsrows(const std::string& controllerPath, const std::string& controller, HardwareErrors& errors) {
  for (const auto& [row, csrow] : NumberedEntries(controllerPath, "csrow")) {
    const std::string path = controllerPath + "/" + csrow;
    for (const auto& [channel, counter] : NumberedEntries(path, "ch", "_ce_count")) {
      const std::string ch = "ch" + std::to_string(channel);
      errors.modules.push_back({controller + "/" + csrow + "/" + ch, ReadText(path + "/" + ch + "_dimm_label").value_or(""),
                                ReadCount(path + "/" + counter, errors), std::nullopt, false});
    }
  }
}

const ErrorCounts* Find(const std::vector<ErrorCounts>& counts, const std::string& name) {
  for (const ErrorCounts& entry : counts)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::uint64_t Rise(const std::optional<std::uint64_t>& before, const std::optional<std::uint64_t>& now) {
  return before && now && *now > *before ? *now - *before : 0;
}

// "+3 on DIMM \"label\"", the module's name standing in for a missing label.
std::string RiseText(const char* kind, std::uint64_t rise, const std::string& where) {
  return std::string(kind) + " memory errors: +" + std::to_string(rise) + " on " + where;
}

std::string ModuleWhere(const ErrorCounts& module) {
  return "DIMM \"" + (module.label.empty() ? module.name : module.label) + "\"";
}

// The rises of one kind: each module's, then the part of each controller's its modules do not
// account for.
void AddRises(const HardwareErrors& before, const HardwareErrors& now, const char* kind,
              std::optional<std::uint64_t> ErrorCounts::*count, std::vector<std::string>& rises) {
  for (const ErrorCounts& controller : now.controllers) {
    const ErrorCounts* earlier = Find(before.controllers, controller.name);
    std::uint64_t explained = 0;
    for (const ErrorCounts& module : now.modules) {
      if (module.name.rfind(controller.name + "/", 0) != 0) continue;
      const ErrorCounts* previous = Find(before.modules, module.name);
      const std::uint64_t rise = previous ? Rise(previous->*count, module.*count) : 0;
      if (rise == 0) continue;
      explained += rise;
      rises.push_back(RiseText(kind, rise, ModuleWhere(module)));
    }
    const std::uint64_t total = earlier ? Rise(earlier->*count, controller.*count) : 0;
    if (total > explained)
      rises.push_back(RiseText(kind, total - explained, "memory controller " + controller.name));
  }
}

Sentence CountText(const std::optional<std::uint64_t>& count) {
  return count ? Sentence::Words(std::to_string(*count)) : Sentence("SensorText", TRANSLATABLE("SensorText", "无法读取"));
}

nlohmann::json CountJson(const std::optional<std::uint64_t>& count) {
  return count ? nlohmann::json(*count) : nlohmann::json(nullptr);
}

nlohmann::json CountsJson(const ErrorCounts& counts) {
  nlohmann::json json = {{"name", counts.name}, {"corrected", CountJson(counts.corrected)}};
  if (!counts.label.empty()) json["label"] = counts.label;
  if (counts.countsUncorrected) json["uncorrected"] = CountJson(counts.uncorrected);
  return json;
}

}  // namespace

HardwareErrors ReadHardwareErrors(const std::string& root) {
  HardwareErrors errors;
  if (Sentence reason = platform::HardwareFactsNotRead(); !reason.Empty()) {
    errors.reason = std::move(reason);
    return errors;
  }
  const std::string folder = root + "/devices/system/edac/mc";
  const auto controllers = NumberedEntries(folder, "mc");
  if (controllers.empty()) {
    errors.reason = Sentence(
        "SensorText", TRANSLATABLE("SensorText", "%1 下没有 EDAC 内存控制器 (没有 ECC 内存, 或者没有为这块主板加载 EDAC 驱动)"),
        {Sentence::Words(folder)});
    return errors;
  }
  for (const auto& [number, controller] : controllers) {
    const std::string path = folder + "/" + controller;
    errors.controllers.push_back(
        {controller, {}, ReadCount(path + "/ce_count", errors), ReadCount(path + "/ue_count", errors)});
    ReadDimms(path, controller, errors);
    if (NumberedEntries(path, "dimm").empty()) ReadCsrows(path, controller, errors);
  }
  errors.available = true;
  return errors;
}

std::vector<std::string> ErrorIncreases(const HardwareErrors& before, const HardwareErrors& now) {
  std::vector<std::string> rises;
  AddRises(before, now, "corrected", &ErrorCounts::corrected, rises);
  AddRises(before, now, "uncorrected", &ErrorCounts::uncorrected, rises);
  return rises;
}

std::vector<std::string> HardwareErrorLines(const HardwareErrors& errors, const Language& language) {
  if (!errors.available)
    return {Sentence("SensorText", TRANSLATABLE("SensorText", "内存错误计数: 无 (%1)"), {errors.reason}).In(language)};
  std::vector<std::string> lines;
  for (const ErrorCounts& controller : errors.controllers) {
    lines.push_back(Sentence("SensorText", TRANSLATABLE("SensorText", "内存控制器 %1: 已纠正 %2, 未纠正 %3"),
                             {Sentence::Words(controller.name), CountText(controller.corrected),
                              CountText(controller.uncorrected)})
                        .In(language));
    for (const ErrorCounts& module : errors.modules) {
      if (module.name.rfind(controller.name + "/", 0) != 0) continue;
      const Sentence name = Sentence::Words(module.name + (module.label.empty() ? "" : " \"" + module.label + "\""));
      const Sentence line = module.countsUncorrected
          ? Sentence("SensorText", TRANSLATABLE("SensorText", "  %1: 已纠正 %2, 未纠正 %3"),
                     {name, CountText(module.corrected), CountText(module.uncorrected)})
          : Sentence("SensorText", TRANSLATABLE("SensorText", "  %1: 已纠正 %2"), {name, CountText(module.corrected)});
      lines.push_back(line.In(language));
    }
  }
  for (const std::string& path : errors.unreadable)
    lines.push_back(Sentence("SensorText", TRANSLATABLE("SensorText", "无法读取 %1"), {Sentence::Words(path)}).In(language));
  return lines;
}

nlohmann::json ToJson(const HardwareErrors& errors) {
  if (!errors.available)
    return {{"available", false}, {"reason", errors.reason.English()}, {"machine_checks", ToJson(errors.machineChecks)}};
  nlohmann::json json = {{"available", true},
                         {"controllers", nlohmann::json::array()},
                         {"modules", nlohmann::json::array()},
                         {"machine_checks", ToJson(errors.machineChecks)}};
  for (const ErrorCounts& controller : errors.controllers) json["controllers"].push_back(CountsJson(controller));
  for (const ErrorCounts& module : errors.modules) json["modules"].push_back(CountsJson(module));
  if (!errors.unreadable.empty()) json["unreadable"] = errors.unreadable;
  return json;
}

}  // namespace sensors
