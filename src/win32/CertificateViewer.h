#pragma once
// The certificate viewer (TCertificateViewForm): the notice that a screenshot may be forged over
// the verified certificate's lines, and the panel that says it is genuine, with Close. A fake
// certificate brings up its box; a file that cannot be read says why. Modeless, shown again for
// each certificate; a program started to view one certificate ends when the viewer closes, with
// the status of what viewing came to.

#include <optional>
#include <string>

#include "core/platform/Translatable.h"
#include "core/view/CertificateView.h"
#include "win32/FormWindow.h"

namespace win32 {

// The memo's control id, by which a test reads the lines.
inline constexpr int CertificateLinesId = 101;

class TCertificateViewForm final : public FormWindow {
 public:
  TCertificateViewForm(HWND owner, const Language& language);

  // Verifies the certificate at path (UTF-8) and shows it; named on the command line, the viewer
  // is the program's only window (see view::ViewCertificate).
  void RequestCertificate(const std::string& path, bool namedOnCommandLine);
  // The status of the last request, for a program started to view one certificate.
  view::ViewOutcome Outcome() const { return outcome_; }

 private:
  void Command(int id, int notification) override;
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Closed() override;

  const Language& language_;
  HWND lines_ = nullptr;
  view::ViewOutcome outcome_ = view::ViewOutcome::Unusable;
  bool closesProgram_ = false;
};

// Asks for a certificate to view (the system's open dialog, certificates only); none when the user
// cancelled.
std::optional<std::string> AskForCertificate(HWND owner, const Language& language);

}  // namespace win32
