// The runtime text operations under the GBK scanning rule.
#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/native_path.h"

namespace tvplat {
namespace {

TEST(TextOps, ToInteger) {
  // Each text sits beside the value expected from it. Leading blanks, a tab and a sign are passed
  // over, full-width digits count like ASCII ones even when mixed, and reading stops at the first
  // other character. Values beyond the int range are held at its nearest end.
  const std::pair<const char*, int> cases[] = {
      {"30", 30},
      {"  -12abc", -12},
      {"+7", 7},
      {"30秒", 30},
      {"", 0},
      {"abc", 0},
      {"１２", 12},
      {"1２3", 123},
      {"\t5", 5},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ToInteger(text), value) << text;
}

TEST(TextOps, FindTextNeverMatchesInsideADoubleByteCharacter) {
  // Positions are one-based byte offsets: the dot follows 13 bytes, so the answer is 14.
  EXPECT_EQ(FindText("D:\\comms\\bell.mp3", ".mp3"), 14);
  EXPECT_EQ(FindText("abc", "d"), -1);
  EXPECT_EQ(FindText("abc", ""), -1);
  EXPECT_EQ(FindText("ABC", "b"), -1);  // case-sensitive
  // "陛" is 0xB1 0xDD and "\" is 0x5C: the second byte of "\x81\x5C" must not match.
  EXPECT_EQ(FindText("\x81\x5C"
                     "a\\",
                     "\\"),
            4);
  // Two double-byte characters take bytes 1 to 4, which puts the backslash at 5.
  EXPECT_EQ(FindText("音乐\\a", "\\"), 5);
}

// A lead byte takes the next byte with it only when that is a trail byte, as GB18030 reads the
// pair; a byte that only looks like a lead stands alone.
TEST(TextOps, CharactersAreTheGbkPairsAndSingleBytes) {
  const std::pair<std::string, int> cases[] = {
      {"\xC9\xCF", 2}, {"\x81\x40", 2},
      {"\xFE\xFE", 2}, {"\x95\x5C", 2},
      {"\xA1\x5C", 2}, {"\xA1/", 1},
      {"\x81\x7F", 1}, {"\x81\x30", 1},
      {"\x80\x5C", 1}, {"\xFF\x5C", 1},
      {"\xA1\xFF", 1}, {"\x81", 1},
      {"a", 1},        {std::string("\x81\0", 2), 1},
  };
  for (const auto& [text, length] : cases) EXPECT_EQ(CharLengthAt(text, 0), length) << text;
  EXPECT_EQ(FindText("\xA1/x", "/"), 2);
  EXPECT_EQ(FindText("\x80\\x", "\\"), 2);
}

// The scan finds a '/' or '\\' exactly where the native path has a folder separator, for every
// byte after every byte of 0x80 or above: a name that passes a check for separators stays one
// file name on disk.
TEST(TextOps, TheScanSeesASeparatorWhereTheNativePathHasOne) {
  int failures = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int next = 0x01; next <= 0xFF; ++next) {
      const std::string text = {'a', static_cast<char>(lead), static_cast<char>(next), 'b'};
      const bool scanned = FindText(text, "/") != -1 || FindText(text, "\\") != -1;
      const bool native = NativePath(text).find('/') != std::string::npos;
      if (scanned != native && ++failures <= 5) ADD_FAILURE() << std::hex << lead << " " << next;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(TextOps, SplitTextKeepsEmptyPartsButNoneAfterTheLastDelimiter) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitText("30+50", "+"), (V{"30", "50"}));
  EXPECT_EQ(SplitText("30+", "+"), (V{"30"}));
  EXPECT_EQ(SplitText("+50", "+"), (V{"", "50"}));
  EXPECT_EQ(SplitText("30++50", "+"), (V{"30", "", "50"}));
  EXPECT_EQ(SplitText("30+50+70", "+"), (V{"30", "50", "70"}));
  EXPECT_EQ(SplitText("", "+"), V{});
  EXPECT_EQ(SplitText("\x81@x@", "@"), V{"\x81@x"});      // '@' as a second byte is no delimiter
  EXPECT_EQ(SplitText("\x81+5", "+"), (V{"\x81", "5"}));  // '+' is never a second byte
}

TEST(TextOps, TrimSpacesRemovesAsciiAndFullWidthBlanksOnly) {
  EXPECT_EQ(TrimSpaces("  　上课　 "), "上课");
  EXPECT_EQ(TrimSpaces("\t上课\t"), "\t上课\t");
  EXPECT_EQ(TrimSpaces("   "), "");
  // 0xA1 0xA1 spanning two characters ("\xB0\xA1" + "\xA1\xB0") is no blank.
  EXPECT_EQ(TrimSpaces("\xB0\xA1\xA1\xB0"), "\xB0\xA1\xA1\xB0");
}

TEST(TextOps, LengthsRightTextAndConversions) {
  // Lengths are bytes: three characters of two bytes each give 6, so this holds only with literals
  // compiled as GBK.
  EXPECT_EQ(TextLength("星期一"), 6);
  EXPECT_EQ(RightText("abcdef", 2), "ef");
  EXPECT_EQ(RightText("ab", 5), "ab");
  EXPECT_EQ(RightText("ab", 0), "");
  EXPECT_EQ(RightText("ab", -3), "");
  EXPECT_EQ(ToText(-5), "-5");
  // The conversion ends at the first zero byte, so the 'c' behind it is dropped.
  EXPECT_EQ(ToText(std::vector<unsigned char>{'a', 'b', 0, 'c'}), "ab");
  EXPECT_EQ(ToBytes("ab").size(), 2u);
}

TEST(Clock, WeekdaysCountFromSunday) {
  EXPECT_EQ(GetWeekday(DateTime{2024, 9, 1, 0, 0, 0}), 1);  // a Sunday
  EXPECT_EQ(GetWeekday(DateTime{2024, 9, 7, 0, 0, 0}), 7);
  // A day before 1970 checks that a negative day count still lands on the right weekday, here
  // Wednesday.
  EXPECT_EQ(GetWeekday(DateTime{1969, 12, 31, 0, 0, 0}), 4);
  DateTime t{2024, 2, 29, 23, 59, 59};
  EXPECT_EQ(CivilFromMilliseconds(CivilMilliseconds(t)), t);
  EXPECT_EQ(CivilFromMilliseconds(CivilMilliseconds(t) + 1000), (DateTime{2024, 3, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace tvplat
