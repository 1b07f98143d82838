#pragma once
// The certificate creation dialog (TCreateCertificateForm): eleven fields of the tested machine
// (those the program reads itself filled in and greyed), a comment, Create and Cancel. Create asks
// for the file (the system's save dialog), writes the certificate and tells the main window's
// console; a file that cannot be made is named with its reason, and the fields stay.

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/platform/Translatable.h"
#include "core/sysinfo/SystemInfo.h"
#include "core/view/CertificateView.h"
// After the core's headers, whose constants windows.h would define as macros.
#include "win32/FormWindow.h"

namespace win32 {

class TCreateCertificateForm final : public FormWindow {
 public:
  // The tested time of the run that allows a certificate; none while no run allows one.
  using TestedTime = std::function<std::optional<std::string>()>;
  // The main window's console, on which a written certificate is told.
  struct Console {
    std::function<void()> writeBanner;
    std::function<void(const std::string& line)> appendLine;
  };

  TCreateCertificateForm(HWND owner, const Language& language, TestedTime testedTime, Console console);

  // Fills in what the machine says of itself and shows the dialog.
  void ShowForm();
  // A field's edit control, in the order of view::CertificateFields(), and the comment's.
  HWND Field(std::size_t row) const { return edits_.at(row); }
  HWND Comment() const { return comment_; }

 private:
  void Command(int id, int notification) override;
  view::CertificateEntries Entries() const;
  void Show(const view::CertificateEntries& entries);
  void Create();

  const Language& language_;
  TestedTime testedTime_;
  Console console_;
  TSystem system_;
  std::array<HWND, view::CertificateFieldCount> edits_{};
  HWND comment_ = nullptr;
};

// Asks for the certificate's file (UTF-8); none means cancelled.
using CertificateNameDialog = std::function<std::optional<std::string>(HWND owner)>;
// Replaces the system's save dialog, for tests; an empty function restores it.
void SetCertificateNameDialog(CertificateNameDialog dialog);

// The control ids of the dialog's buttons, by which a test presses them.
inline constexpr int CreateCertificateId = 201;
inline constexpr int CancelCertificateId = IDCANCEL;

}  // namespace win32
