#pragma once
// The certificate text and body the certificate tests write and read.

#include <string>
#include <vector>

#include "core/certificates/Certificate.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kChineseName = "张三";          // stored as the GBK bytes D5 C5 C8 FD
const std::string kChineseNameGbk = "\xD5\xC5\xC8\xFD";

TCertificateText SampleText() {
  TCertificateText text;
  text.testedText = "0 Days, 1 Hours, 2 Minutes, 3 Seconds";
  text.systemInfoLines = SystemInfoLines({kChineseName, "Acme", "Some CPU", "Family: 6, Model: 8",
                                          "GenuineIntel", "2.4 GHz", "Board", "Chipset", "Fan",
                                          "2048 MB", "Linux"});
  text.commentLines = {"First comment", "", CertificateUserText("第三行")};
  return text;
}

Lines SampleBody(const std::string& salt = "sssss") {
  return BuildCertificateBody(SampleText(), "Creation time and date: 12:00:00, 12/12/26", salt);
}

}  // namespace
