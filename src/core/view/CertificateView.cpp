#include "core/view/CertificateView.h"

#include <exception>

#include "core/certificates/Certificate.h"
#include "core/certificates/CertificateFields.h"
#include "core/platform/SystemFacts.h"
#include "core/sysinfo/CpuTable.h"
#include "core/sysinfo/SystemInfo.h"

namespace view {

namespace {

constexpr const char* FormContext = "TCreateCertificateForm";
constexpr const char* ViewerContext = "TCertificateViewForm";
constexpr const char* WriterContext = "CertificateWriter";

constexpr CertificateField Fields[CertificateFieldCount] = {
    {"Label1", "Edit1", TRANSLATABLE("TCreateCertificateForm", "你的名字:"), false},
    {"Label10", "Edit9", TRANSLATABLE("TCreateCertificateForm", "公司:"), false},
    {"Label2", "Edit2", TRANSLATABLE("TCreateCertificateForm", "CPU:"), false},
    {"Label8", "Edit7", TRANSLATABLE("TCreateCertificateForm", "CPU ID"), true},
    {"Label9", "Edit8", TRANSLATABLE("TCreateCertificateForm", "厂商:"), true},
    {"Label12", "Edit11", TRANSLATABLE("TCreateCertificateForm", "速度:"), true},
    {"Label3", "Edit3", TRANSLATABLE("TCreateCertificateForm", "主板:"), false},
    {"Label11", "Edit10", TRANSLATABLE("TCreateCertificateForm", "芯片组:"), false},
    {"Label7", "Edit4", TRANSLATABLE("TCreateCertificateForm", "冷却:"), false},
    {"Label4", "Edit5", TRANSLATABLE("TCreateCertificateForm", "内存:"), false},
    {"Label5", "Edit6", TRANSLATABLE("TCreateCertificateForm", "OS:"), false},
};
// The fields' rows, by what they hold.
enum Row : std::size_t { UserName, Organisation, Cpu, CpuId, Vendor, Speed, Motherboard, Chipset, Cooling, Memory, Os };

constexpr int ClientWidth = 376, ClientHeight = 472;
constexpr int RowTop = 8, RowPitch = 26;
constexpr int FieldLeft = 80, FieldWidth = 288, FieldHeight = 20;
constexpr int ButtonTop = 440, ButtonWidth = 75, ButtonHeight = 24;

int TopOfRow(std::size_t row) { return RowTop + int(row) * RowPitch; }

// A processor's name and vendor are the bytes CPUID gives, each one a character of its own.
std::string Latin1AsUtf8(const std::string& latin1) {
  std::string utf8;
  for (const unsigned char c : latin1) {
    if (c < 0x80) {
      utf8 += char(c);
    } else {
      utf8 += char(0xc0 | (c >> 6));
      utf8 += char(0x80 | (c & 0x3f));
    }
  }
  return utf8;
}

std::string Filled(const char* context, const char* text, std::string part, const Language& language) {
  return Sentence(context, text, {Sentence::Words(std::move(part))}).In(language);
}

// The file layer's message with its operation in the window's words; the path and the system's
// reason stay as they are.
std::string FileErrorText(const platform::FileError& error, const Language& language, const FileReason& reason) {
  const std::string what = error.what();
  const std::string operation = what.substr(0, what.find(" \""));
  const char* text = operation == "Cannot open file"   ? TRANSLATABLE("TCertificateViewForm", "无法打开文件 \"%1\": %2")
                     : operation == "Cannot read file" ? TRANSLATABLE("TCertificateViewForm", "无法读取文件 \"%1\": %2")
                                                       : nullptr;
  if (!text) return what;
  return Sentence(ViewerContext, text, {Sentence::Words(error.path()), Sentence::Words(reason(error))}).In(language);
}

}  // namespace

std::span<const CertificateField, CertificateFieldCount> CertificateFields() { return Fields; }

Size CertificateFormClientSize() { return {ClientWidth, ClientHeight}; }
Box CertificateLabelBox(std::size_t row) { return {8, TopOfRow(row) + 3, FieldLeft - 12, FieldHeight - 4}; }
Box CertificateEditBox(std::size_t row) { return {FieldLeft, TopOfRow(row), FieldWidth, FieldHeight}; }
Box CertificateCommentBox() {
  const int top = TopOfRow(CertificateFieldCount);
  return {FieldLeft, top, FieldWidth, 430 - top};
}
Box CertificateCreateBox() { return {293, ButtonTop, ButtonWidth, ButtonHeight}; }
Box CertificateCancelBox() { return {210, ButtonTop, ButtonWidth, ButtonHeight}; }

std::vector<const char*> CertificateTabOrder() {
  std::vector<const char*> order;
  for (const CertificateField& field : Fields)
    if (!field.detected) order.push_back(field.edit);
  order.insert(order.end(), {CommentBoxName, CreateButtonName, CancelButtonName});
  return order;
}

CertificateFormCaptions CertificateFormCaptionsIn(const Language& language) {
  CertificateFormCaptions captions;
  captions.title = language.translate(FormContext, TRANSLATABLE("TCreateCertificateForm", "创建一个鉴定"));
  for (std::size_t row = 0; row < CertificateFieldCount; ++row)
    captions.fields[row] = language.translate(FormContext, Fields[row].caption);
  captions.comment = language.translate(FormContext, TRANSLATABLE("TCreateCertificateForm", "注释:"));
  captions.create = language.translate(FormContext, TRANSLATABLE("TCreateCertificateForm", "创建"));
  captions.cancel = language.translate(FormContext, TRANSLATABLE("TCreateCertificateForm", "取消"));
  return captions;
}

DetectedFacts DetectFacts(const TSystem& system) {
  TCpuDescription cpu;
  IdentifyCpu(cpu, system);
  return {system.Username(),          Latin1AsUtf8(cpu.Name),          CpuIdFieldText(cpu.Family, cpu.Model),
          Latin1AsUtf8(cpu.Vendor),   SpeedFieldText(cpu.Speed),       MemoryFieldText(system.totalPhysmemory()),
          platform::MotherboardName(), platform::OperatingSystemName()};
}

void FillOnShowing(CertificateEntries& entries, const DetectedFacts& facts, const std::string& testedGraphicsCard) {
  entries.fields[Memory] = facts.memory;
  entries.fields[UserName] = facts.userName;
  entries.fields[Cpu] = facts.cpu;
  entries.fields[Vendor] = facts.vendor;
  entries.fields[Speed] = facts.speed;
  entries.fields[CpuId] = facts.cpuId;
  // Fields the machine can answer but the user may word otherwise.
  if (entries.fields[Motherboard].empty()) entries.fields[Motherboard] = facts.motherboard;
  if (entries.fields[Os].empty()) entries.fields[Os] = facts.operatingSystem;
  // Like the detected facts, in English whatever the window's language: the certificate is the
  // same from either window.
  if (!testedGraphicsCard.empty() && entries.comment.empty()) entries.comment = "Graphics card: " + testedGraphicsCard;
}

void FillEmptyEntries(CertificateEntries& entries) {
  for (std::string& field : entries.fields)
    if (field.empty()) field = "Unknown";
  if (entries.comment.empty()) entries.comment = "None";
}

std::vector<std::string> CommentLines(const std::string& comment) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = comment.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(comment.substr(start, end - start));
  lines.push_back(comment.substr(start));
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string CertificateFilesFilter(const Language& language) {
  return language.translate(WriterContext, TRANSLATABLE("CertificateWriter", "Kelvara Certificates (*.kvc)"));
}
std::string CannotCreateText(const std::string& path, const Language& language) {
  return Filled(WriterContext, TRANSLATABLE("CertificateWriter", "无法创建文件 %1"), path, language);
}
std::string CertificateCreatedLine(const Language& language) {
  return language.translate(WriterContext, TRANSLATABLE("CertificateWriter", "稳定性鉴定已创建"));
}

namespace {

constexpr int ViewerWidth = 518, ViewerHeight = 343, NoticeHeight = 25, VerifiedHeight = 31;

}  // namespace

Size CertificateViewerClientSize() { return {ViewerWidth, ViewerHeight}; }
Box CertificateNoticeBox() { return {0, 0, ViewerWidth, NoticeHeight}; }
Box CertificateVerifiedBox() { return {0, ViewerHeight - VerifiedHeight, ViewerWidth, VerifiedHeight}; }
Box CertificateCloseBox() { return {ViewerWidth - 79, 4, 75, VerifiedHeight - 8}; }
Box CertificateBodyBox() { return {0, NoticeHeight, ViewerWidth, ViewerHeight - NoticeHeight - VerifiedHeight}; }

CertificateViewerCaptions CertificateViewerCaptionsIn(const Language& language) {
  const auto text = [&language](const char* source) { return language.translate(ViewerContext, source); };
  return {text(TRANSLATABLE("TCertificateViewForm", "鉴定查看器")),
          text(TRANSLATABLE("TCertificateViewForm", "制作此有效鉴定以供下载, 任何快照都可能是伪造的.")),
          text(TRANSLATABLE("TCertificateViewForm", "此鉴定被核实为可信的")),
          text(TRANSLATABLE("TCertificateViewForm", "关闭")),
          text(TRANSLATABLE("TCertificateViewForm", "错误!!")),
          text(TRANSLATABLE("TCertificateViewForm", "此鉴定是伪造的!!"))};
}

CertificateViewing ViewCertificate(const std::string& path, const std::string& name, const std::string& fileName,
                                   bool namedOnCommandLine, const Language& language, const FileReason& reason) {
  CertificateViewing viewing;
  viewing.title = CertificateViewerCaptionsIn(language).title;
  if (!namedOnCommandLine && !platform::FileExists(path)) return viewing;
  TCertificateReading reading;
  try {
    reading = ReadCertificateFile(path);
  } catch (const platform::FileError& error) {
    viewing.error = FileErrorText(error, language, reason);
    return viewing;
  } catch (const std::exception& error) {
    viewing.error = error.what();
    return viewing;
  }
  if (!reading.enoughLines) {
    if (namedOnCommandLine)
      viewing.error =
          Filled(ViewerContext, TRANSLATABLE("TCertificateViewForm", "无法查看鉴定 \"%1\": 太短, 不是鉴定"), name, language);
    return viewing;
  }
  if (!reading.verified) {
    viewing.outcome = ViewOutcome::Fake;
    return viewing;
  }
  viewing.outcome = ViewOutcome::Shown;
  for (const std::string& line : reading.DisplayLines()) viewing.lines.push_back(CertificateLineAsUtf8(line));
  viewing.title += " - " + fileName;
  return viewing;
}

}  // namespace view
