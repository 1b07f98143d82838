#include "win32/MainForm.h"
#include "win32/Program.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/platform/Display.h"
#include "core/platform/Process.h"

namespace win32 {

namespace {

// KELVARA_LANG=zh|en chooses, as on Linux; otherwise the user's interface language.
const Language& WindowLanguage() {
  const char* chosen = std::getenv("KELVARA_LANG");
  if (chosen && std::strcmp(chosen, "zh") == 0) return view::ChineseLanguage();
  if (chosen && std::strcmp(chosen, "en") == 0) return EnglishLanguage();
  return platform::UserInterfaceIsChinese() ? view::ChineseLanguage() : EnglishLanguage();
}

}  // namespace

void RunWindowProgram(HINSTANCE instance, int showCommand) {
  platform::RunChildBodyIfAsked();  // a child of the self-test runs its pass and ends
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_LINK_CLASS};
  (void)::InitCommonControlsEx(&controls);
  TMainForm mainForm(instance, WindowLanguage());
  const int exitCode = mainForm.Run(showCommand);
  // Exit swept the files already; workers may still be running: leave without static
  // destructors that could race them.
  (void)std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace win32
