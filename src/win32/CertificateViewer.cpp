#include "win32/CertificateViewer.h"

#include <cstdio>

#include "core/platform/windows/WideText.h"
#include "core/view/Languages.h"
#include "win32/FileDialogs.h"

namespace win32 {

namespace {

using platform::windows::Wide;

constexpr int TextIndent = 6;  // of the bottom panel's caption

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

// The last part of a path, after its last separator.
std::string FileNameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

TCertificateViewForm::TCertificateViewForm(HWND owner, const Language& language)
    : FormWindow(owner, L"TCertificateViewForm", view::CertificateViewerCaptionsIn(language).title,
                 view::CertificateViewerClientSize()),
      language_(language) {
  const view::CertificateViewerCaptions captions = view::CertificateViewerCaptionsIn(language);
  Add(L"STATIC", captions.notice, SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | SS_SUNKEN,
      view::CertificateNoticeBox());
  lines_ = Add(L"EDIT", "", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP, view::CertificateBodyBox(),
               CertificateLinesId);
  const view::Box panel = view::CertificateVerifiedBox(), close = view::CertificateCloseBox();
  Add(L"STATIC", "", SS_SUNKEN, panel);
  Add(L"STATIC", captions.verified, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX,
      {panel.left + TextIndent, panel.top + 1, close.left - 2 * TextIndent, panel.height - 2});
  // The button's place is inside the panel; the window holds it.
  Add(L"BUTTON", captions.close, BS_DEFPUSHBUTTON | WS_TABSTOP,
      {panel.left + close.left, panel.top + close.top, close.width, close.height}, IDOK);
}

void TCertificateViewForm::RequestCertificate(const std::string& path, bool namedOnCommandLine) {
  closesProgram_ = namedOnCommandLine;
  // Whatever went before is never left on display under the caption "verified".
  SetText(lines_, "");
  const view::CertificateViewing viewing = view::ViewCertificate(
      path, path, FileNameOf(path), namedOnCommandLine, language_, [this](const platform::FileError& error) {
        return Sentence::SystemWords(error.reason(), error.error()).In(language_);
      });
  outcome_ = viewing.outcome;
  SetTitle(viewing.title);
  const HWND parent = Visible() ? Handle() : nullptr;
  if (!viewing.error.empty()) {
    // On standard error as well: a program started from a script leaves its reason there.
    std::fprintf(stderr, "%s\n", viewing.error.c_str());
    (void)std::fflush(stderr);
    (void)::MessageBoxW(parent, Wide(viewing.error).c_str(), L"Kelvara", MB_OK | MB_ICONERROR);
  }
  if (viewing.outcome == view::ViewOutcome::Fake) {
    const view::CertificateViewerCaptions captions = view::CertificateViewerCaptionsIn(language_);
    (void)::MessageBoxW(parent, Wide(captions.fakeText).c_str(), Wide(captions.fakeTitle).c_str(), MB_OK);
  }
  SetText(lines_, Joined(viewing.lines));
  // The program's only window has nothing to show: the user has been told why, and the program
  // ends without flashing up an empty viewer.
  if (viewing.lines.size() < std::size_t(view::FewestDisplayedLines)) {
    if (closesProgram_) Closed();
    return;
  }
  ShowInFront();
}

void TCertificateViewForm::Command(int id, int) {
  if (id == IDOK) Close();
}

// The lines read as a page, white, though they only show.
LRESULT TCertificateViewForm::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == lines_) {
    const HDC context = reinterpret_cast<HDC>(wParam);
    (void)::SetTextColor(context, ::GetSysColor(COLOR_WINDOWTEXT));
    (void)::SetBkColor(context, ::GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
  }
  return FormWindow::Message(message, wParam, lParam);
}

std::optional<std::string> AskForCertificate(HWND owner, const Language& language) {
  return AskFileToOpen(owner, {view::CertificateFilesFilter(language), L"*.kvc", L"kvc"});
}

void TCertificateViewForm::Closed() {
  if (closesProgram_) ::PostQuitMessage(int(outcome_));
}

}  // namespace win32
