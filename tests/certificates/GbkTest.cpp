// The GBK conversion of certificate text, both directions.

#include <gtest/gtest.h>

#include "platform/Gbk.h"

namespace {

TEST(Gbk, ConvertsChineseAndKeepsAscii) {
  EXPECT_EQ(platform::Utf8ToGbk("张三 Zhang"), "\xD5\xC5\xC8\xFD Zhang");
  EXPECT_EQ(platform::GbkToUtf8("\xD5\xC5\xC8\xFD Zhang"), "张三 Zhang");
  EXPECT_EQ(platform::Utf8ToGbk(""), "");
  EXPECT_EQ(platform::Utf8ToGbk(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Gbk, WhatGbkCannotHoldBecomesOneQuestionMarkPerCharacter) {
  const struct {
    const char* utf8;
    const char* gbk;
  } cases[] = {
      {"a😀b", "a?b"},           // outside the Basic Multilingual Plane
      {"\xC2\xB4s", "?s"},       // the acute accent U+00B4
      {"한국", "??"},            // Hangul syllables
      {"a\xFF" "b", "a?b"},      // not UTF-8 at all
      {"\xE5\xBC", "?"},         // a character cut off at the end
      {"中\xE5\xBC" "文", "\xD6\xD0?\xCE\xC4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(platform::Utf8ToGbk(c.utf8), c.gbk);
  }
}

TEST(Gbk, InvalidGbkBecomesReplacementCharacters) {
  EXPECT_EQ(platform::GbkToUtf8("a\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(platform::GbkToUtf8("\xD5"), "\xEF\xBF\xBD");
}

TEST(Gbk, LongTextRoundTrips) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "测试 ";
  EXPECT_EQ(platform::GbkToUtf8(platform::Utf8ToGbk(text)), text);
}

}  // namespace
