#include "win32/MainForm.h"
#include "win32/Program.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/Display.h"
#include "core/platform/Process.h"
#include "core/platform/windows/WideText.h"
#include "core/view/WindowCommand.h"
#include "win32/CertificateViewer.h"

namespace win32 {

namespace {

using platform::windows::Utf8;

// KELVARA_LANG=zh|en chooses, as on Linux; otherwise the user's interface language.
const Language& WindowLanguage() {
  const char* chosen = std::getenv("KELVARA_LANG");
  if (chosen && std::strcmp(chosen, "zh") == 0) return view::ChineseLanguage();
  if (chosen && std::strcmp(chosen, "en") == 0) return EnglishLanguage();
  return platform::UserInterfaceIsChinese() ? view::ChineseLanguage() : EnglishLanguage();
}

// The certificate the command line names, as view::CertificatePathOf reads it: from the command
// line itself when it starts with the program's path unquoted (the association's command),
// otherwise from the arguments after the program, joined again behind its quoted path.
std::optional<std::string> CertificateOnCommandLine() {
  const std::string program = platform::ProgramPath();
  std::string line = Utf8(::GetCommandLineW());
  if (!line.starts_with(program + " ")) {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> after;
    for (int index = 1; index < count; ++index) after.push_back(Utf8(arguments[index]));
    (void)::LocalFree(arguments);
    line = view::RebuildCommandLine(program, after);
  }
  return view::CertificatePathOf(program, line);
}

// The viewer alone: the program ends when it closes, with the status of what viewing came to
// (0 shown, 1 fake, 2 not a certificate it could read), as on Linux.
[[noreturn]] void ViewCertificateAlone(const std::string& path) {
  TCertificateViewForm viewer(nullptr, WindowLanguage());
  viewer.RequestCertificate(path, true);
  int status = int(viewer.Outcome());
  if (viewer.Visible()) {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (::IsDialogMessageW(viewer.Handle(), &message)) continue;
      (void)::TranslateMessage(&message);
      (void)::DispatchMessageW(&message);
    }
    status = int(message.wParam);
  }
  (void)std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

void RunWindowProgram(HINSTANCE instance, int showCommand) {
  platform::RunChildBodyIfAsked();  // a child of the self-test runs its pass and ends
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_LINK_CLASS};
  (void)::InitCommonControlsEx(&controls);
  if (const std::optional<std::string> certificate = CertificateOnCommandLine()) ViewCertificateAlone(*certificate);
  TMainForm mainForm(instance, WindowLanguage());
  const int exitCode = mainForm.Run(showCommand);
  // Exit swept the files already; workers may still be running: leave without static
  // destructors that could race them.
  (void)std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace win32
