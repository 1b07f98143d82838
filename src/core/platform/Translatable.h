#pragma once
// Marks a text of code without Qt that the windows show in the user's language. The text is
// the source text and stays as it is here, so what the run writes into files and journals never
// changes with the language; the translation tools collect it under its context, and a window
// looks it up with QCoreApplication::translate(context, text).
#define TRANSLATABLE(context, text) text

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How a front end shows the texts of code without Qt.
struct Language {
  // The text marked TRANSLATABLE(context, text) in the front end's language.
  std::function<std::string(const char* context, const char* text)> translate;
  // The system's own words (words; error: the errno value they stand for, 0 when none does) as
  // the front end shows them: English shows them as they are, Chinese their meaning before them.
  std::function<std::string(int error, const std::string& words)> systemWords;
};

// The English of code without Qt, as kvstress, the journal and the summaries write it.
const Language& EnglishLanguage();

// The English of text in context; text as it is when there is none. The translations of the
// contexts of code without Qt come from resources/translations/kelvara_en.ts, built into the
// program as a table at build time.
std::string EnglishText(std::string_view context, std::string_view text);

// A sentence of the program, kept apart from any language until it is shown: a text marked
// TRANSLATABLE with %1, %2, ... where its parts go; a part is a sentence of its own, words shown
// as they are (a path, a name, a number) or the system's words.
class Sentence {
 public:
  // No sentence: Empty().
  Sentence() = default;
  Sentence(const char* context, const char* text, std::vector<Sentence> parts = {});
  // Words that read the same in every language.
  static Sentence Words(std::string words);
  // The system's words (the C library's reason for error, a driver's or the kernel's message).
  static Sentence SystemWords(std::string words, int error = 0);
  // The sentences one after the other, separator between them.
  static Sentence Joined(std::vector<Sentence> sentences, std::string separator);

  bool Empty() const { return kind_ == Kind::None; }
  std::string In(const Language& language) const;
  std::string English() const { return In(EnglishLanguage()); }

  bool operator==(const Sentence& other) const;

 private:
  enum class Kind { None, Text, Words, SystemWords, Joined };
  Kind kind_ = Kind::None;
  const char* context_ = nullptr;
  const char* text_ = nullptr;
  std::string words_;  // the words, or a Joined sentence's separator
  int error_ = 0;
  std::vector<Sentence> parts_;
};
