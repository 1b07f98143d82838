// The certificate windows as the view gives them: the creation dialog's fields, layout, what it
// fills in and what it writes, the viewer's outcome for genuine, fake and unusable files, and the
// About window's texts, in both languages.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/certificates/Certificate.h"
#include "core/platform/Files.h"
#include "core/sysinfo/CpuProbes.h"
#include "core/sysinfo/FedClock.h"
#include "core/sysinfo/Licence.h"
#include "core/sysinfo/SystemInfo.h"
#include "core/view/AboutView.h"
#include "core/view/CertificateView.h"
#include "core/view/Languages.h"
#include "support/TempDir.h"

namespace {

using Texts = std::vector<std::string>;

const Language& Chinese() { return view::ChineseLanguage(); }
const Language& English() { return EnglishLanguage(); }

TEST(CertificateFormView, FieldsCaptionsLayoutAndTabOrder) {
  const auto fields = view::CertificateFields();
  Texts edits, detected;
  for (const view::CertificateField& field : fields) {
    edits.push_back(field.edit);
    if (field.detected) detected.push_back(field.edit);
  }
  EXPECT_EQ(edits, (Texts{"Edit1", "Edit9", "Edit2", "Edit7", "Edit8", "Edit11", "Edit3", "Edit10", "Edit4", "Edit5", "Edit6"}));
  EXPECT_EQ(detected, (Texts{"Edit7", "Edit8", "Edit11"}));
  const std::vector<const char*> tab = view::CertificateTabOrder();
  EXPECT_EQ(Texts(tab.begin(), tab.end()), (Texts{"Edit1", "Edit9", "Edit2", "Edit3", "Edit10", "Edit4", "Edit5", "Edit6",
                                                  "Memo1", "FlatButton1", "FlatButton2"}));

  const view::CertificateFormCaptions chinese = view::CertificateFormCaptionsIn(Chinese());
  EXPECT_EQ(chinese.title, "创建一个鉴定");
  EXPECT_EQ(chinese.fields[0], "你的名字:");
  EXPECT_EQ(chinese.comment, "注释:");
  const view::CertificateFormCaptions english = view::CertificateFormCaptionsIn(English());
  EXPECT_EQ(english.title, "Create a Certificate");
  EXPECT_EQ(english.fields[6], "Mainboard:");
  EXPECT_EQ(english.create, "Create");
  EXPECT_EQ(english.cancel, "Cancel");

  // Rows 26 pixels apart; every control inside the client area, none overlapping the next row's.
  const view::Size client = view::CertificateFormClientSize();
  EXPECT_EQ(client.width, 376);
  EXPECT_EQ(client.height, 472);
  EXPECT_EQ(view::CertificateEditBox(0), (view::Box{80, 8, 288, 20}));
  EXPECT_EQ(view::CertificateLabelBox(1), (view::Box{8, 37, 68, 16}));
  const view::Box comment = view::CertificateCommentBox();
  EXPECT_EQ(comment.top, view::CertificateLabelBox(view::CertificateFieldCount).top - 3);
  EXPECT_LE(comment.top + comment.height, view::CertificateCreateBox().top);
  for (const view::Box box : {view::CertificateCreateBox(), view::CertificateCancelBox(), comment,
                              view::CertificateEditBox(view::CertificateFieldCount - 1)}) {
    EXPECT_LE(box.left + box.width, client.width);
    EXPECT_LE(box.top + box.height, client.height);
  }
  EXPECT_LE(view::CertificateCancelBox().left + view::CertificateCancelBox().width, view::CertificateCreateBox().left);
}

view::DetectedFacts Facts() {
  return {"ann", "Some CPU", "Family: 6, Model: 8", "Intel", "2.4 GHz", "2048 MB", "Board X", "Linux 6"};
}

// Shown: the user's name, the processor and the memory each time; the motherboard, the OS and the
// tested card while their fields are empty; what the user typed elsewhere stays.
TEST(CertificateFormView, WhatShowingFillsIn) {
  view::CertificateEntries entries;
  view::FillOnShowing(entries, Facts(), "");
  EXPECT_EQ(entries.fields, (std::array<std::string, view::CertificateFieldCount>{
                                "ann", "", "Some CPU", "Family: 6, Model: 8", "Intel", "2.4 GHz", "Board X", "", "",
                                "2048 MB", "Linux 6"}));
  EXPECT_EQ(entries.comment, "");

  for (std::string& field : entries.fields) field = "typed";
  view::FillOnShowing(entries, Facts(), "llvmpipe");
  EXPECT_EQ(entries.fields, (std::array<std::string, view::CertificateFieldCount>{
                                "ann", "typed", "Some CPU", "Family: 6, Model: 8", "Intel", "2.4 GHz", "typed",
                                "typed", "typed", "2048 MB", "typed"}));
  EXPECT_EQ(entries.comment, "Graphics card: llvmpipe");
  entries.comment = "rack 4";
  view::FillOnShowing(entries, Facts(), "llvmpipe");
  EXPECT_EQ(entries.comment, "rack 4");
}

TEST(CertificateFormView, WhatDetectingReads) {
  const TFixedCpuId cpu("GenuineIntel", CpuSignature(6, 8), 1u << 4);
  FedClock clock({2400});
  UseCpuIdProbe(&cpu);
  UseClockProbe(&clock);
  const TSystem system;
  const view::DetectedFacts facts = view::DetectFacts(system);
  UseCpuIdProbe(nullptr);
  UseClockProbe(nullptr);
  EXPECT_EQ(facts.cpu, "Pentium III \"Coppermine\"");
  EXPECT_EQ(facts.cpuId, "Family: 6, Model: 8");
  EXPECT_EQ(facts.vendor, "Intel");
  EXPECT_EQ(facts.speed, "2.4 GHz");
  EXPECT_EQ(facts.userName, system.Username());
  EXPECT_NE(facts.memory.find(" MB"), std::string::npos);
}

// Before writing, every empty entry says so; the comment's lines keep their number and order.
TEST(CertificateFormView, WhatWritingFillsAndTheCommentsLines) {
  view::CertificateEntries entries;
  entries.fields[2] = "Some CPU";
  view::FillEmptyEntries(entries);
  EXPECT_EQ(entries.fields[0], "Unknown");
  EXPECT_EQ(entries.fields[2], "Some CPU");
  EXPECT_EQ(entries.fields[10], "Unknown");
  EXPECT_EQ(entries.comment, "None");

  const std::pair<std::string, Texts> comments[] = {
      {"one", {"one"}},           {"one\ntwo", {"one", "two"}}, {"one\n", {"one"}}, {"one\n\nthree", {"one", "", "three"}},
      {"one\n\n", {"one", ""}},   {"", {""}},
  };
  for (const auto& [comment, lines] : comments) EXPECT_EQ(view::CommentLines(comment), lines) << comment;

  EXPECT_EQ(view::CannotCreateText("/x/a.kvc", Chinese()), "无法创建文件 /x/a.kvc");
  EXPECT_EQ(view::CannotCreateText("/x/a.kvc", English()), "Cannot create file /x/a.kvc");
  EXPECT_EQ(view::CertificateCreatedLine(Chinese()), "稳定性鉴定已创建");
  EXPECT_EQ(view::CertificateCreatedLine(English()), "Stability Certification Created");
  EXPECT_EQ(view::CertificateFilesFilter(English()), "Kelvara Certificates (*.kvc)");
}

class CertificateViewerView : public testing::Test {
 protected:
  void SetUp() override {
    WriteCertificate(genuine_, "0 Days, 2 Hours", {"张三", "Acme", "CPU", "F", "V", "S", "B", "C", "Fan", "1 MB", "OS"},
                     {"first", "second"});
  }
  view::CertificateViewing View(const std::string& path, bool commandLine, const Language& language) {
    return view::ViewCertificate(path, path, "genuine.kvc", commandLine, language,
                                 [](const platform::FileError& error) { return "<" + error.reason() + ">"; });
  }
  TempDir dir_;
  const std::string genuine_ = (dir_.path() / "genuine.kvc").string();
};

TEST_F(CertificateViewerView, AGenuineCertificateShowsItsBody) {
  const view::CertificateViewing shown = View(genuine_, false, Chinese());
  EXPECT_EQ(shown.outcome, view::ViewOutcome::Shown);
  EXPECT_EQ(shown.title, "鉴定查看器 - genuine.kvc");
  EXPECT_EQ(shown.error, "");
  const TCertificateReading reading = ReadCertificateFile(genuine_);
  ASSERT_EQ(shown.lines.size(), reading.DisplayLines().size());
  EXPECT_NE(std::find(shown.lines.begin(), shown.lines.end(), "first"), shown.lines.end());
  bool nameShown = false;
  for (const std::string& line : shown.lines) nameShown |= line.find("张三") != std::string::npos;
  EXPECT_TRUE(nameShown) << "the body is decoded from GBK";
  EXPECT_EQ(View(genuine_, true, English()).title, "Certificate Viewer - genuine.kvc");
}

// The panels and the body fill the window from the top down; Close sits inside its panel.
TEST(CertificateViewerLayout, ThePanelsAndTheBodyFillTheWindow) {
  const view::Size client = view::CertificateViewerClientSize();
  const view::Box notice = view::CertificateNoticeBox(), body = view::CertificateBodyBox(),
                  verified = view::CertificateVerifiedBox(), close = view::CertificateCloseBox();
  EXPECT_EQ(client.width, 518);
  EXPECT_EQ(client.height, 343);
  EXPECT_EQ(notice.top + notice.height, body.top);
  EXPECT_EQ(body.top + body.height, verified.top);
  EXPECT_EQ(verified.top + verified.height, client.height);
  for (const view::Box& box : {notice, body, verified}) EXPECT_EQ(box.width, client.width);
  EXPECT_LE(close.left + close.width, verified.width);
  EXPECT_LE(close.top + close.height, verified.height);
}

TEST_F(CertificateViewerView, AChangedCertificateIsFake) {
  std::string bytes = platform::ReadWholeFile(genuine_);
  bytes[bytes.size() - 20] ^= 0x01;
  platform::WriteWholeFile(genuine_, bytes);
  const view::CertificateViewing fake = View(genuine_, false, English());
  EXPECT_EQ(fake.outcome, view::ViewOutcome::Fake);
  EXPECT_TRUE(fake.lines.empty());
  EXPECT_EQ(fake.title, "Certificate Viewer");
  EXPECT_EQ(fake.error, "");
  const view::CertificateViewerCaptions english = view::CertificateViewerCaptionsIn(English());
  EXPECT_EQ(english.fakeTitle, "Error!!");
  EXPECT_EQ(english.fakeText, "This Certificate is FAKE!!");
  const view::CertificateViewerCaptions chinese = view::CertificateViewerCaptionsIn(Chinese());
  EXPECT_EQ(chinese.fakeText, "此鉴定是伪造的!!");
  EXPECT_EQ(chinese.verified, "此鉴定被核实为可信的");
}

// Picked in the open dialog, a vanished or short file is passed over in silence; named on the
// command line, the viewer says why it cannot show it, with the path and the reason.
TEST_F(CertificateViewerView, AnUnusableFileIsToldOnlyWhenNamedOnTheCommandLine) {
  const std::string missing = (dir_.path() / "gone.kvc").string();
  const std::string shortFile = (dir_.path() / "short.kvc").string();
  platform::WriteWholeFile(shortFile, "two\nlines\n");
  for (const std::string& path : {missing, shortFile}) {
    const view::CertificateViewing silent = View(path, false, Chinese());
    EXPECT_EQ(silent.outcome, view::ViewOutcome::Unusable);
    EXPECT_EQ(silent.error, "");
    EXPECT_TRUE(silent.lines.empty());
  }
  const view::CertificateViewing gone = View(missing, true, Chinese());
  EXPECT_EQ(gone.outcome, view::ViewOutcome::Unusable);
  EXPECT_EQ(gone.error.rfind("无法打开文件 \"" + missing + "\": <", 0), 0u) << gone.error;
  EXPECT_EQ(View(missing, true, English()).error.rfind("Cannot open file \"" + missing + "\": <", 0), 0u);
  EXPECT_EQ(View(shortFile, true, Chinese()).error, "无法查看鉴定 \"" + shortFile + "\": 太短, 不是鉴定");
  EXPECT_EQ(View(shortFile, true, English()).error,
            "Cannot view certificate \"" + shortFile + "\": too short to be a certificate");
}

TEST(AboutView, TheThanksTheLinksAndTheButtonInBothLanguages) {
  const view::AboutTexts english = view::AboutTextsIn(English());
  EXPECT_EQ(english.title, "About Kelvara");
  EXPECT_EQ(english.ok, "OK");
  EXPECT_EQ(english.homePage, view::HomePage);
  EXPECT_EQ(english.makerMail, "support@kelvara.example");
  ASSERT_GE(english.lines.size(), 3u);
  EXPECT_EQ(english.lines.front(), "My thanks fly out to:");
  EXPECT_EQ(english.lines[english.lines.size() - 2], kCopyrightLine);
  EXPECT_EQ(english.lines.back(), kLicenceLine);
  const view::AboutTexts chinese = view::AboutTextsIn(Chinese());
  EXPECT_EQ(chinese.title, "关于 Kelvara");
  EXPECT_EQ(chinese.lines.size(), english.lines.size());
  EXPECT_EQ(view::AboutLines(Chinese()), chinese.lines);
}

}  // namespace
