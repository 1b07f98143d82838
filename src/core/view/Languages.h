#pragma once
// The two languages of the windows for code without a toolkit. English is EnglishLanguage()
// (core/platform/Translatable.h); Chinese is the source texts themselves. The system's reasons
// are English (the C library's text of an errno value, the platform layer's own such as "not a
// regular file", a driver's message): a Chinese window shows their meaning in Chinese with the
// system's words after it in brackets, so that no English sentence stands alone there.

#include <string>

#include "core/platform/Translatable.h"

namespace view {

// The windows' Chinese: texts as they are, the system's words after their meaning (of their errno
// value, or without one, of the platform layer's own reason they are).
const Language& ChineseLanguage();

// words with their meaning before them in Chinese: "没有权限 (Permission denied)"; in English the
// words alone.
std::string WithMeaning(const std::string& meaning, const std::string& words, bool chinese);

// The meaning of an errno value a file operation of these programs meets, in Chinese (0: "系统错误").
std::string ChineseOfError(int error);
// The meaning of one of the platform layer's own reasons ("not a regular file", "larger than 65536
// bytes"), in Chinese.
std::string ChineseOfOwnReason(const std::string& reason);

}  // namespace view
