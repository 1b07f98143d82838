// The Win32 certificate windows in the test's own process: the creation dialog writes a genuine
// certificate of what its fields hold and tells the console; the viewer shows a genuine one and
// brings up the FAKE box for a changed one.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/certificates/Certificate.h"
#include "core/view/CertificateView.h"
#include "support/SampleCertificate.h"
#include "support/TempDir.h"
#include "win32/CertificateDialog.h"
#include "win32/CertificateViewer.h"
#include "win32/FileDialogs.h"
#include "WindowDriver.h"

namespace {


using win32::TextOf;

// Presses OK on the message boxes this process brings up while it lives, and keeps their texts.
class BoxAnswerer {
 public:
  BoxAnswerer()
      : thread_([this] {
          while (!done_) {
            if (const HWND box = ShownWindowOf(::GetCurrentProcessId(), L"#32770")) {
              // The box's text is a control of its own, made after the box's window.
              HWND message = nullptr;
              // Gives the text control up to 500 tries of 10 ms, about five seconds, to appear; if
              // it never does, message stays null.
              for (int wait = 0; wait < 500 && !(message = ::GetDlgItem(box, 0xFFFF)); ++wait) ::Sleep(10);
              texts_.push_back(TextOf(message));
              (void)::PostMessageW(box, WM_COMMAND, IDOK, 0);
              while (::IsWindow(box) && !done_) ::Sleep(20);
            }
            ::Sleep(20);
          }
        }) {}
  // Setting done_ ends both the outer loop and the inner wait for a box to close, so the join
  // cannot hang on a box left open.
  ~BoxAnswerer() {
    done_ = true;
    thread_.join();
  }
  std::vector<std::string> Texts() const { return texts_; }

 private:
  // Atomic because the answering thread reads it while the test's thread sets it.
  std::atomic<bool> done_{false};
  std::vector<std::string> texts_;
  std::thread thread_;
};

class CertificateWindowsTest : public testing::Test {
 protected:
  // Drops the name dialog that each test puts in place, so a later test never gets this test's
  // path.
  void TearDown() override { win32::SetCertificateNameDialog({}); }
  // A fresh temporary folder for each test; the certificate files are written into it.
  TempDir dir;
};

TEST_F(CertificateWindowsTest, CreatingWritesAGenuineCertificateOfTheFieldsAndTellsTheConsole) {
  std::vector<std::string> console;
  // The form takes a callback giving a fixed text and two console callbacks: the first resets the
  // console to a banner and the second appends a line. So the expected console afterwards is the
  // banner followed by exactly one line.
  win32::TCreateCertificateForm form(nullptr, EnglishLanguage(), [] { return std::optional<std::string>("0 Days, 0 Hours, 3 Minutes"); },
                                     {[&] { console.assign({"banner"}); }, [&](const std::string& line) { console.push_back(line); }});
  const std::string path = (dir.path() / "pc 1.kvc").string();
  // Stands in for the file dialog, so no window waits for a user and the certificate goes to a
  // known path.
  win32::SetCertificateNameDialog([&](HWND) { return std::optional<std::string>(path); });
  form.ShowForm();
  EXPECT_TRUE(form.Visible());
  EXPECT_FALSE(TextOf(form.Field(9)).empty()) << "the memory is filled in";
  (void)::SetWindowTextW(form.Field(0), L"Ann Lee");
  (void)::SetWindowTextW(form.Comment(), L"rack 4\r\nslot 2");
  (void)::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(win32::CreateCertificateId, BN_CLICKED), 0);

  const TCertificateReading reading = ReadCertificateFile(path);
  ASSERT_TRUE(reading.verified);
  const std::vector<std::string> lines = reading.DisplayLines();
  const auto has = [&](const std::string& wanted) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(wanted) != std::string::npos; }) != lines.end();
  };
  EXPECT_TRUE(has("Ann Lee"));
  EXPECT_TRUE(has("rack 4") && has("slot 2"));
  // Only field 0 and the comment were filled in, so the remaining fields must show up as Unknown.
  EXPECT_TRUE(has("Unknown")) << "an empty field is written as Unknown";
  EXPECT_EQ(console, (std::vector<std::string>{"banner", view::CertificateCreatedLine(EnglishLanguage())}));
  EXPECT_FALSE(form.Visible());
}

TEST_F(CertificateWindowsTest, AFileThatCannotBeMadeIsNamedAndTheFieldsStay) {
  std::vector<std::string> console;
  win32::TCreateCertificateForm form(nullptr, EnglishLanguage(), [] { return std::optional<std::string>("1 Minutes"); },
                                     {[&] { console.push_back("banner"); }, [&](const std::string& line) { console.push_back(line); }});
  // The folder does not exist, so the certificate cannot be written there.
  const std::string path = (dir.path() / "no folder" / "pc.kvc").string();
  win32::SetCertificateNameDialog([&](HWND) { return std::optional<std::string>(path); });
  form.ShowForm();
  (void)::SetWindowTextW(form.Field(0), L"Ann Lee");
  std::vector<std::string> boxes;
  {
    const BoxAnswerer answerer;
    (void)::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(win32::CreateCertificateId, BN_CLICKED), 0);
    // Taken inside the scope, while the answerer's thread still runs.
    boxes = answerer.Texts();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(path), std::string::npos) << boxes[0];
  // A failed write leaves the console alone, keeps the form open and keeps what was typed.
  EXPECT_TRUE(console.empty());
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(TextOf(form.Field(0)), "Ann Lee");
}

TEST_F(CertificateWindowsTest, TheViewerShowsAGenuineCertificateAndBringsUpTheFakeBoxForAChangedOne) {
  const std::string genuine = (dir.path() / "genuine.kvc").string();
  WriteCertificateFile(genuine, SampleCertificateBody());
  win32::TCertificateViewForm viewer(nullptr, EnglishLanguage());
  viewer.RequestCertificate(genuine, false);
  EXPECT_EQ(viewer.Outcome(), view::ViewOutcome::Shown);
  EXPECT_TRUE(viewer.Visible());
  // rfind with position 0 returns 0 only when the text starts with the line, so this is a prefix
  // test.
  EXPECT_EQ(TextOf(::GetDlgItem(viewer.Handle(), win32::CertificateLinesId)).rfind("Kelvara 6.0 [Basalt]\r\n", 0), 0u);

  std::ifstream in(genuine, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Flips one bit of the middle byte, so the file differs from the genuine one in a single bit and
  // its check fails.
  bytes[bytes.size() / 2] ^= 0x20;
  const std::string changed = (dir.path() / "changed.kvc").string();
  std::ofstream(changed, std::ios::binary) << bytes;
  std::vector<std::string> boxes;
  {
    const BoxAnswerer answerer;
    viewer.RequestCertificate(changed, false);
    boxes = answerer.Texts();
  }
  EXPECT_EQ(viewer.Outcome(), view::ViewOutcome::Fake);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], view::CertificateViewerCaptionsIn(EnglishLanguage()).fakeText);
  // A fake certificate clears the lines control instead of leaving the genuine certificate's lines
  // on display.
  EXPECT_EQ(TextOf(::GetDlgItem(viewer.Handle(), win32::CertificateLinesId)), "") << "nothing is left on display";
}

}  // namespace
