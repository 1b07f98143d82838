#pragma once
// The About window (TAboutForm): the thanks list with the copyright and licence, the home page's
// and the maker's links, opened with the shell, and OK. Modeless; shown at the main window's top
// left corner the first time.

#include "core/platform/Translatable.h"
#include "win32/FormWindow.h"

namespace win32 {

class TAboutForm final : public FormWindow {
 public:
  TAboutForm(HWND owner, const Language& language);

 private:
  void Command(int id, int notification) override;
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

  HWND homePage_ = nullptr, makerMail_ = nullptr;
};

}  // namespace win32
