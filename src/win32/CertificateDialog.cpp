/*
 * Runs the certificate creation dialog. The constructor lays out the labelled fields, the comment
 * and the buttons; ShowForm fills in what the machine reports; Create completes the empty entries,
 * asks for a file, writes the certificate and reports it on the main window's console. Entries and
 * Show convert between the controls and a view::CertificateEntries, and the save dialog can be
 * swapped for tests through NameDialog.
 */
#include "win32/CertificateDialog.h"

#include <string_view>
#include <utility>
#include <vector>

#include "core/certificates/Certificate.h"
#include "core/platform/Files.h"
#include "core/platform/windows/WideText.h"
#include "win32/FileDialogs.h"

namespace win32 {

namespace {

using platform::windows::Wide;

// An edit control's text has Windows line ends; the entries have line feeds alone.
std::string WithLineFeeds(std::string text) {
  // Each \r is erased and the search resumes at the \n now standing there: "a\r\nb" becomes
  // "a\nb", while a lone \r is kept.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}
std::string WithWindowsLineEnds(const std::string& text) {
  std::string windows;
  // Every \n becomes \r\n, so "a\nb" shows as "a\r\nb" in the edit control.
  for (const char character : text) windows += character == '\n' ? std::string("\r\n") : std::string(1, character);
  return windows;
}

CertificateNameDialog& NameDialog() {
  // Empty until SetCertificateNameDialog stores a function; while it is empty, Create uses the
  // system's save dialog.
  static CertificateNameDialog dialog;
  return dialog;
}

}  // namespace

void SetCertificateNameDialog(CertificateNameDialog dialog) { NameDialog() = std::move(dialog); }

TCreateCertificateForm::TCreateCertificateForm(HWND owner, const Language& language, TestedTime testedTime,
                                               Console console)
    : FormWindow(owner, L"TCreateCertificateForm", view::CertificateFormCaptionsIn(language).title,
                 view::CertificateFormClientSize()),
      language_(language),
      testedTime_(std::move(testedTime)),
      console_(std::move(console)) {
  const view::CertificateFormCaptions captions = view::CertificateFormCaptionsIn(language);
  // Made in the order Tab moves through them: the fields the user fills, the comment, Create, Cancel.
  for (std::size_t row = 0; row < view::CertificateFieldCount; ++row) {
    const bool detected = view::CertificateFields()[row].detected;
    const HWND label = Add(L"STATIC", captions.fields[row], SS_LEFT | SS_NOPREFIX, view::CertificateLabelBox(row));
    // A detected field gets ES_READONLY in place of WS_TABSTOP, so Tab skips it.
    edits_[row] = Add(L"EDIT", "", ES_AUTOHSCROLL | (detected ? ES_READONLY : WS_TABSTOP),
                      view::CertificateEditBox(row), 0, WS_EX_CLIENTEDGE);
    // A field the dialog fills in itself is shown greyed and never edited.
    if (detected) {
      (void)::EnableWindow(label, FALSE);
      (void)::EnableWindow(edits_[row], FALSE);
    }
  }
  // The comment's label takes the row index after the last field.
  Add(L"STATIC", captions.comment, SS_LEFT | SS_NOPREFIX, view::CertificateLabelBox(view::CertificateFieldCount));
  comment_ = Add(L"EDIT", "", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                 view::CertificateCommentBox(), 0, WS_EX_CLIENTEDGE);
  Add(L"BUTTON", captions.create, BS_PUSHBUTTON | WS_TABSTOP, view::CertificateCreateBox(), CreateCertificateId);
  Add(L"BUTTON", captions.cancel, BS_PUSHBUTTON | WS_TABSTOP, view::CertificateCancelBox(), CancelCertificateId);
}

void TCreateCertificateForm::ShowForm() {
  view::CertificateEntries entries = Entries();
  // Starts from what the controls hold now, then lets FillOnShowing add the facts that DetectFacts
  // reads from the machine.
  view::FillOnShowing(entries, view::DetectFacts(system_), {});
  Show(entries);
  ShowInFront();
}

view::CertificateEntries TCreateCertificateForm::Entries() const {
  view::CertificateEntries entries;
  for (std::size_t row = 0; row < view::CertificateFieldCount; ++row) entries.fields[row] = TextOf(edits_[row]);
  entries.comment = WithLineFeeds(TextOf(comment_));
  return entries;
}

void TCreateCertificateForm::Show(const view::CertificateEntries& entries) {
  for (std::size_t row = 0; row < view::CertificateFieldCount; ++row)
    if (TextOf(edits_[row]) != entries.fields[row]) SetText(edits_[row], entries.fields[row]);
  // Compared in line-feed form, so the edit control's \r\n does not count as a change.
  if (WithLineFeeds(TextOf(comment_)) != entries.comment) SetText(comment_, WithWindowsLineEnds(entries.comment));
}

void TCreateCertificateForm::Command(int id, int) {
  if (id == CreateCertificateId) Create();
}

void TCreateCertificateForm::Create() {
  const std::optional<std::string> testedTime = testedTime_();
  // While no run allows a certificate, the dialog closes without asking for a file.
  if (!testedTime) {
    Close();
    return;
  }
  view::CertificateEntries entries = Entries();
  view::FillEmptyEntries(entries);
  // The completed entries are shown before the save dialog opens, so the user sees what will be
  // written.
  Show(entries);
  const std::optional<std::string> path = NameDialog() ? NameDialog()(Handle())
                      // An existing file is written over without asking, as the Qt window does.
                      : AskFileToSave(Handle(), {view::CertificateFilesFilter(language_), L"*.kvc", L"kvc"}, false);
  // Cancelling the save dialog keeps this dialog open with its entries.
  if (!path) return;
  try {
    WriteCertificate(*path, *testedTime, std::vector<std::string>(entries.fields.begin(), entries.fields.end()),
                     view::CommentLines(entries.comment));
  } catch (const platform::FileError& error) {
    // The user reads why; the fields stay for another try.
    const std::string reason = Sentence::SystemWords(error.reason(), error.error()).In(language_);
    (void)::MessageBoxW(Handle(), Wide(view::CannotCreateText(error.path(), language_) + "\n\n" + reason).c_str(),
                        L"Kelvara", MB_OK | MB_ICONERROR);
    return;
  }
  // The console is told, and the dialog closed, only after a successful write.
  console_.writeBanner();
  console_.appendLine(view::CertificateCreatedLine(language_));
  Close();
}

}  // namespace win32
