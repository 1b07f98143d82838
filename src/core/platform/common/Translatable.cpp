/*
 * Renders Sentence trees into text through a Language, which supplies a translate callback and a
 * systemWords callback. A Text sentence first renders its parts, then has its context and source
 * translated, then puts the parts into %1..%9. The English language looks texts up in a table
 * generated at build time.
 */
#include "core/platform/Translatable.h"

#include <cstring>

namespace {

struct EnglishEntry {
  std::string_view context, source, english;
};

// Generated from the translation file by EnglishTextTable.cmake into the build folder.
constexpr EnglishEntry kEnglish[] = {
#include "EnglishTextTable.inc"
};

// text with each %1..%9 replaced by its part, in one pass so that a part's own "%" stays.
std::string Filled(std::string_view text, const std::vector<std::string>& parts) {
  std::string filled;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A digit '1'..'9' after the current character gives a part index of 0..8. Any other character
    // wraps to a huge unsigned value, and a '%' at the end gets parts.size(), so neither is
    // replaced. Example: "%2 of %1" with {"a","b"} becomes "b of a".
    const std::size_t part = i + 1 < text.size() ? std::size_t(text[i + 1] - '1') : parts.size();
    if (text[i] == '%' && part < parts.size() && part < 9) {
      filled += parts[part];
      // Skips the digit that was just consumed.
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

// Pointer equality covers two nulls; a null pointer never equals a non-null one.
bool SameText(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

}  // namespace

// A few hundred entries, looked up for texts a person reads: a walk through them is enough.
std::string EnglishText(std::string_view context, std::string_view text) {
  // The first entry matching both context and source wins; when none matches, the source text is
  // returned unchanged.
  for (const EnglishEntry& entry : kEnglish)
    if (entry.source == text && entry.context == context) return std::string(entry.english);
  return std::string(text);
}

const Language& EnglishLanguage() {
  static const Language english{[](const char* context, const char* text) { return EnglishText(context, text); },
                                [](int, const std::string& words) { return words; }};
  return english;
}

Sentence::Sentence(const char* context, const char* text, std::vector<Sentence> parts)
    : kind_(Kind::Text), context_(context), text_(text), parts_(std::move(parts)) {}

Sentence Sentence::Words(std::string words) {
  Sentence sentence;
  sentence.kind_ = Kind::Words;
  sentence.words_ = std::move(words);
  return sentence;
}

Sentence Sentence::SystemWords(std::string words, int error) {
  Sentence sentence = Words(std::move(words));
  sentence.kind_ = Kind::SystemWords;
  sentence.error_ = error;
  return sentence;
}

Sentence Sentence::Joined(std::vector<Sentence> sentences, std::string separator) {
  // An empty list yields a default Sentence, which renders as empty text.
  if (sentences.empty()) return {};
  // The separator is kept in words_.
  Sentence sentence = Words(std::move(separator));
  sentence.kind_ = Kind::Joined;
  sentence.parts_ = std::move(sentences);
  return sentence;
}

std::string Sentence::In(const Language& language) const {
  std::vector<std::string> parts;
  // Parts are rendered for every kind, even those that do not use them.
  for (const Sentence& part : parts_) parts.push_back(part.In(language));
  switch (kind_) {
    case Kind::None: return {};
    case Kind::Words: return words_;
    case Kind::SystemWords: return language.systemWords(error_, words_);
    case Kind::Text: return Filled(language.translate(context_, text_), parts);
    case Kind::Joined: break;
  }
  std::string joined;
  // The separator goes before a part only once something has been joined. Example: parts "", "a",
  // "b" with ", " give "a, b".
  for (const std::string& part : parts) joined += (joined.empty() ? "" : words_) + part;
  return joined;
}

bool Sentence::operator==(const Sentence& other) const {
  // Compares every field, and the parts recursively.
  return kind_ == other.kind_ && SameText(context_, other.context_) && SameText(text_, other.text_) &&
         words_ == other.words_ && error_ == other.error_ && parts_ == other.parts_;
}
