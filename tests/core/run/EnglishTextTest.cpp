// The run's English texts: the table made from the translation file at build time, and the
// console lines and test names that kvstress and the PNG chart show with it.

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/run/EnglishText.h"
#include "core/run/RunText.h"
#include "core/workers/TestTable.h"

namespace {

TEST(EnglishText, TranslatesTheRunsLinesFromTheTranslationFile) {
  const std::string marker = runtext::NormalStarted + std::string("14:03:07, 2026-12-13");
  EXPECT_EQ(EnglishConsoleLine(marker), "Testing started at    14:03:07, 2026-12-13");
  EXPECT_EQ(EnglishConsoleLine(TestOfStep(3).consoleLine), " -Quick sort test");
  EXPECT_EQ(EnglishConsoleLine("测试停止."), "Testing Stopped.");
  // A line with parts: translated around them.
  EXPECT_EQ(EnglishConsoleLine("0.3 秒后仍未停止: TCache, TPrime"), "Not stopped after 0.3 s: TCache, TPrime");
  for (const std::string line : {"Error message recieved from module TPrime", "", "未知的行", "秒后仍未停止 TCache"})
    EXPECT_EQ(EnglishConsoleLine(line), line) << "a line the table does not know stays as it is";
  EXPECT_EQ(EnglishText("TMainForm", "测试停止."), "测试停止.") << "only the run's own context is built in";
}

// A sentence keeps its language open until it is shown: its text translated, its parts filled in
// (each in the same language), the system's words as the language shows them.
TEST(Sentence, IsShownInTheLanguageAskedFor) {
  const Language marked{[](const char* context, const char* text) {
                          const std::string source = text;
                          return source == "甲 %1 乙 %2" ? std::string(context) + ": B %2 A %1" : "<" + source + ">";
                        },
                        [](int error, const std::string& words) { return std::to_string(error) + "(" + words + ")"; }};
  const auto made = [] {
    const Sentence reasons = Sentence::Joined({Sentence("Ctx", "丙"), Sentence::SystemWords("No such file", 2)}, "; ");
    return Sentence("Ctx", "甲 %1 乙 %2", {Sentence::Words("50%1 %2"), reasons});
  };
  const Sentence sentence = made();
  EXPECT_EQ(sentence.In(marked), "Ctx: B <丙>; 2(No such file) A 50%1 %2") << "a part's own % stays";
  EXPECT_EQ(sentence.In({[](const char*, const char* text) { return std::string(text); },
                         [](int, const std::string& words) { return words; }}),
            "甲 50%1 %2 乙 丙; No such file");
  EXPECT_TRUE(Sentence().Empty());
  EXPECT_TRUE(Sentence::Joined({}, "; ").Empty());
  EXPECT_EQ(Sentence().In(marked), "");
  EXPECT_EQ(sentence, made());
  EXPECT_FALSE(sentence == Sentence("Ctx", "甲 %1 乙 %2"));
  // The sensors' context is in the English table as well as the run's.
  EXPECT_EQ(Sentence("SensorText", "内存错误计数: 无 (%1)", {Sentence::Words("x")}).English(),
            "memory error counters: none (x)");
}

// A wrong result's confirmation line: its caption (by classification, or stopped) in English,
// its counts kept.
TEST(EnglishText, TranslatesAConfirmationLinesCaptionAndKeepsItsCounts) {
  sweep::Triage triage{{3, 3, 3}, {0, 3, 0}, sweep::Classification::ThisCore};
  EXPECT_EQ(runtext::TriageLine(triage), "重放确认 (错误/次数): 此核心计算错误, CPU 3: 3/3, CPU 0: 0/3");
  EXPECT_EQ(EnglishConsoleLine(runtext::TriageLine(triage)),
            "Replays (wrong/run): this core computes wrong, CPU 3: 3/3, CPU 0: 0/3");
  triage = {{3, 1, 1}, {}, sweep::Classification::Unconfirmed, true};
  EXPECT_EQ(EnglishConsoleLine(runtext::TriageLine(triage)), "Replays (wrong/run): stopped, CPU 3: 1/1");
}

TEST(EnglishText, NamesEachTestByItsLabelOrConsoleLine) {
  const auto english = [](const char* text) { return EnglishText("RunText", text); };
  EXPECT_EQ(runtext::TestCaption(TestOfStep(3), english), "Quick sort");
  EXPECT_EQ(runtext::TestCaption(TestOfStep(6), english), "Modular");
  EXPECT_EQ(runtext::TestCaption(TestOfStep(MemoryStep), english), "Memory test");
  const auto asItIs = [](const char* text) { return std::string(text); };
  EXPECT_EQ(runtext::TestCaption(TestOfStep(3), asItIs), "快速分类");
  EXPECT_EQ(runtext::TestCaption(TestOfStep(VectorStep), asItIs), "向量运算测试");
}

// The generator on a translation file of every kind of text it has to get right.
struct Entry {
  std::string_view context, source, english;
};
constexpr Entry kFixture[] = {
#include "EnglishFixtureTable.inc"
};

TEST(EnglishTextTable, ResolvesEntitiesAndKeepsOnlyFinishedSingularTexts) {
  const std::vector<Entry> want = {
      {"RunText", "\"%1\" <b> & 作者's", "\"%1\" <b> & the author's"},
      {"RunText", "&lt; 中", "&lt; 中中A\té\U0001F600"},
      {"RunText", "a;b [c] \\d ${e}", "A;B [C] \\D ${E}"},
      {"RunText", "two\nlines", "Two\nlines"},
      {"RunText", "未完成", "Unfinished"},  // as lrelease keeps an unfinished translation
  };
  ASSERT_EQ(std::size(kFixture), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(kFixture[i].context, want[i].context) << i;
    EXPECT_EQ(kFixture[i].source, want[i].source) << i;
    EXPECT_EQ(kFixture[i].english, want[i].english) << i;
  }
}

}  // namespace
