#pragma once
// What the certificate windows show, computed without a toolkit: the creation dialog's fields,
// captions and layout, what it fills in when shown and before it writes, and its messages; the
// viewer's captions and what it makes of a file (the lines of a genuine certificate, the FAKE
// box, why a file cannot be shown). The Qt windows and the Win32 windows draw these.

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/platform/Files.h"
#include "core/platform/Translatable.h"
#include "core/view/MainView.h"

class TSystem;

namespace view {

// ---- The creation dialog (TCreateCertificateForm)

struct CertificateField {
  const char* label;    // its caption's control ("Label1")
  const char* edit;     // its field's control ("Edit1")
  const char* caption;  // TRANSLATABLE("TCreateCertificateForm", ...)
  // Filled in by the dialog itself each time it is shown: greyed, read-only, not in the Tab order.
  bool detected;
};
constexpr std::size_t CertificateFieldCount = 11;
// The fields from the top down, which is also the order of the certificate's system-information
// lines (name, organisation, CPU, CPU ID, vendor, speed, motherboard, chipset, cooling, memory, OS).
std::span<const CertificateField, CertificateFieldCount> CertificateFields();

// The comment box and the two buttons' controls.
inline constexpr const char* CommentLabelName = "Label6";
inline constexpr const char* CommentBoxName = "Memo1";
inline constexpr const char* CreateButtonName = "FlatButton1";
inline constexpr const char* CancelButtonName = "FlatButton2";

Size CertificateFormClientSize();
Box CertificateLabelBox(std::size_t row);  // a field's caption; row CertificateFieldCount: the comment's
Box CertificateEditBox(std::size_t row);
Box CertificateCommentBox();
Box CertificateCreateBox();
Box CertificateCancelBox();
// The controls in the order Tab moves through them: the fields the user fills, the comment box,
// Create, Cancel.
std::vector<const char*> CertificateTabOrder();

struct CertificateFormCaptions {
  std::string title;
  std::array<std::string, CertificateFieldCount> fields;  // in the order of CertificateFields()
  std::string comment, create, cancel;
};
CertificateFormCaptions CertificateFormCaptionsIn(const Language& language);

// What the dialog holds: the fields in the order of CertificateFields(), and the comment box.
struct CertificateEntries {
  std::array<std::string, CertificateFieldCount> fields;
  std::string comment;
};

// What the machine says of itself, for the fields the dialog fills in.
struct DetectedFacts {
  std::string userName, cpu, cpuId, vendor, speed, memory, motherboard, operatingSystem;
};
// Reads them now (the processor's name, family and model, its clock measured, the memory).
DetectedFacts DetectFacts(const TSystem& system);

// Showing the dialog: the user's name, the processor's fields and the memory are filled in each
// time; the motherboard and the operating system are proposed while their fields are empty, and
// the graphics card the run tested (when it tested one) while the comment box is empty; the rest
// keeps what the user typed.
void FillOnShowing(CertificateEntries& entries, const DetectedFacts& facts, const std::string& testedGraphicsCard);

// Before writing: an empty field becomes "Unknown" and an empty comment box "None", visibly (the
// dialog shows the entries again). Then the comment's lines as the certificate holds them: a
// final line break starts no further line.
void FillEmptyEntries(CertificateEntries& entries);
std::vector<std::string> CommentLines(const std::string& comment);

// The save dialog's filter, and the messages of writing: the file that cannot be created (reason:
// the file error's reason as the window words it), the console's line once it is written.
std::string CertificateFilesFilter(const Language& language);
std::string CannotCreateText(const std::string& path, const Language& language);
std::string CertificateCreatedLine(const Language& language);

// ---- The viewer (TCertificateViewForm)

Size CertificateViewerClientSize();
Box CertificateNoticeBox();    // the top panel
Box CertificateVerifiedBox();  // the bottom panel
Box CertificateCloseBox();     // the Close button, inside the bottom panel
Box CertificateBodyBox();      // the certificate's lines, between the panels
// A certificate made by the creation dialog shows at least 28 lines: fewer than this means that
// nothing valid is on display.
inline constexpr int FewestDisplayedLines = 10;

struct CertificateViewerCaptions {
  std::string title;
  std::string notice;    // the top panel: any screenshot may be forged
  std::string verified;  // the bottom panel: this certificate is genuine
  std::string close;
  std::string fakeTitle, fakeText;  // the box that a fake certificate brings up
};
CertificateViewerCaptions CertificateViewerCaptionsIn(const Language& language);

// What viewing a file came to, and the status of a program started to view it alone.
enum class ViewOutcome { Shown = 0, Fake = 1, Unusable = 2 };

struct CertificateViewing {
  ViewOutcome outcome = ViewOutcome::Unusable;
  std::vector<std::string> lines;  // a genuine certificate's body, UTF-8, without its salt line
  std::string title;               // the window's caption: with the file's name when shown
  std::string error;               // why the file cannot be shown; empty when nothing is to be told
};

// How the window words a file error's reason ("文件或文件夹不存在 (No such file or directory)").
using FileReason = std::function<std::string(const platform::FileError& error)>;

// Reads and verifies the certificate at path (shown as name, with fileName its last part).
// Picked in the open dialog (namedOnCommandLine false), a file that vanished or is too short is
// passed over in silence; named on the command line it is read all the same, so that the viewer
// says what is wrong with it.
CertificateViewing ViewCertificate(const std::string& path, const std::string& name, const std::string& fileName,
                                   bool namedOnCommandLine, const Language& language, const FileReason& reason);

}  // namespace view
