#pragma once
// The English of the run's console lines, for front ends that show the run in English whatever
// the language (kvstress). The texts are the translations of
// those marked TRANSLATABLE("RunText", ...), read from resources/translations/kelvara_en.ts (see
// EnglishText in core/platform/Translatable.h): the windows' translator reads the same file, so
// both speak the same English.

#include <string>

#include "core/platform/Translatable.h"

// A console line of the run in English (runtext::TranslatedLine).
std::string EnglishConsoleLine(const std::string& line);
