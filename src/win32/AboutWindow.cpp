/*
 * Builds the About window's controls from the language's texts and answers two notifications: OK
 * closes the window, and a click or Enter on either link opens its address through the shell.
 */
#include "win32/AboutWindow.h"

#include <commctrl.h>

#include "core/platform/windows/WideText.h"
#include "core/view/AboutView.h"
#include "win32/Shell.h"

namespace win32 {

namespace {

using platform::windows::Wide;

constexpr view::Size ClientSize{349, 236};
// The memo fills the top 176 pixels, and the two links sit below it at 184 and 204.
constexpr int MemoHeight = 176;

// A link as the link control shows it: its text between anchors.
std::string Anchored(const std::string& text) { return "<a>" + text + "</a>"; }

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // Lines are joined with \r\n, the edit control's line end, with none before the first: {"a",
  // "b"} gives "a\r\nb".
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

}  // namespace

TAboutForm::TAboutForm(HWND owner, const Language& language)
    : FormWindow(owner, L"TAboutForm", view::AboutTextsIn(language).title, ClientSize) {
  const view::AboutTexts texts = view::AboutTextsIn(language);
  Add(L"EDIT", Joined(texts.lines), ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, {0, 0, ClientSize.width, MemoHeight});
  homePage_ = Add(WC_LINK, Anchored(texts.homePage), WS_TABSTOP, {8, 184, 240, 16});
  makerMail_ = Add(WC_LINK, Anchored(texts.makerMail), WS_TABSTOP, {8, 204, 240, 16});
  // Placed 83 and 33 pixels in from the bottom right corner: left 266, top 203 in the 349 × 236
  // client area.
  Add(L"BUTTON", texts.ok, BS_DEFPUSHBUTTON | WS_TABSTOP, {ClientSize.width - 83, ClientSize.height - 33, 75, 25}, IDOK);
}

void TAboutForm::Command(int id, int) {
  if (id == IDOK) Close();
}

LRESULT TAboutForm::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if ((header->code == NM_CLICK || header->code == NM_RETURN) &&
        (header->hwndFrom == homePage_ || header->hwndFrom == makerMail_)) {
      (void)ShellOpen(Handle(), Wide(header->hwndFrom == homePage_ ? view::HomePage : view::MakerMail));
      return 0;
    }
  }
  return FormWindow::Message(message, wParam, lParam);
}

}  // namespace win32
