#pragma once
// The English of the run's console lines and test names, for front ends that show the run in
// English whatever the language (kvstress, the PNG chart). The texts are the translations of
// those marked TRANSLATABLE("RunText", ...), read from resources/translations/kelvara_en.ts (see
// EnglishText in core/platform/Translatable.h): the windows' translator reads the same file, so
// both speak the same English.

#include <string>

#include "core/platform/Translatable.h"

struct TestEntry;

// A console line of the run in English (runtext::TranslatedLine).
std::string EnglishConsoleLine(const std::string& line);
// A test's name in English ("Quick sort", runtext::TestCaption).
std::string EnglishTestCaption(const TestEntry& test);
