// Names and paths, with both '\' and '/' as folder separators.
#include "dbengine/names.h"

#include <gtest/gtest.h>

#include <functional>

namespace tvdb {
namespace {

// A double-byte character whose second byte is 0x5C ('\').
const std::string kBackslashTrail =
    "\x95"
    "\x5C";

// One table row: the text handed to the function under test and the text it has to leave behind.
struct PathCase {
  std::string in;
  std::string out;
};

// Runs an operation that edits its argument in place over every row. Each row is copied first, so
// r.in still holds the untouched input for the failure message.
void Check(const std::function<void(std::string&)>& op, const std::vector<PathCase>& rows,
           const char* what) {
  for (const PathCase& r : rows) {
    std::string p = r.in;
    op(p);
    EXPECT_EQ(p, r.out) << what << ": " << r.in;
  }
}

// Only a dot after the last real separator counts as an extension, so the dot in "C:\a.b\plan"
// does not stop the default from being added. An extension already there stays, whatever it is,
// "plan." gains no second dot, and an empty path stays empty. In the last row the 0x5C belongs to
// a double-byte character: no folder ends there, so the dot in "a.b" still starts an extension.
TEST(Names, AddDefaultExtension) {
  Check([](std::string& p) { AddDefaultExtension(p, "EDB"); },
        {{"C:\\a.b\\plan", "C:\\a.b\\plan.EDB"},
         {"/home/a.b/plan", "/home/a.b/plan.EDB"},
         {"plan.", "plan.EDB"},
         {"plan.edb", "plan.edb"},
         {"plan.txt", "plan.txt"},
         {"", ""},
         {"C:\\x" + kBackslashTrail + ".d\\plan", "C:\\x" + kBackslashTrail + ".d\\plan.EDB"},
         {"a.b" + kBackslashTrail + "c", "a.b" + kBackslashTrail + "c"}},
        "AddDefaultExtension");
}

// A missing extension is added and an existing one exchanged; a dot in a folder name, as in
// "/x.y/plan", is left alone.
TEST(Names, ReplaceExtension) {
  Check([](std::string& p) { ReplaceExtension(p, "EDT"); },
        {{"C:\\x\\plan.edb", "C:\\x\\plan.EDT"},
         {"C:\\x\\plan", "C:\\x\\plan.EDT"},
         {"plan.", "plan.EDT"},
         {"/x.y/plan", "/x.y/plan.EDT"},
         {"/x/plan.edb", "/x/plan.EDT"}},
        "ReplaceExtension");
}

TEST(Names, StripFolderThenExtension) {
  Check(
      [](std::string& p) {
        // Mixed separators are cut at whichever comes last. Only the last extension goes
        // afterwards: "C:\x/y\z/plan.a.edb" becomes "plan.a.edb", then "plan.a".
        StripFolder(p);
        StripExtension(p);
      },
      {{"C:\\x\\plan.edb", "plan"},
       {"plan", "plan"},
       {"/home/ann/plan.edb", "plan"},
       {"C:\\x/y\\z/plan.a.edb", "plan.a"},
       {"C:\\"
        "\x95"
        "\x5C"
        "plan.edb",
        "\x95"
        "\x5C"
        "plan"},
       {"dir.x\\plan", "plan"}},
      "Strip");
  // StripExtension has to respect folders by itself too, since here no StripFolder has removed the
  // dotted one.
  std::string p = "C:\\a.b\\plan";
  StripExtension(p);
  EXPECT_EQ(p, "C:\\a.b\\plan");
}

// The bytes of t are 'a' at 0, the pair 0x95 0x5C at 1 and 2, 'b' at 3, the real backslash at 4
// and 'c' at 5. A plain byte search from the front would answer 2.
TEST(Names, ScanningSkipsSecondBytes) {
  const std::string t = "a" + kBackslashTrail + "b\\c";
  EXPECT_EQ(FindByteInText(t, '\\'), 4);
  EXPECT_EQ(FindLastByteInText(t, '\\'), 4);
  EXPECT_EQ(FindLastSeparator(t), 4);
  // Both kinds of separator compete, and the later one wins: '/' at 5 beats '\' at 3.
  EXPECT_EQ(FindLastSeparator("a/b\\c/d"), 5);
  EXPECT_EQ(FindLastSeparator("abc"), -1);
  EXPECT_EQ(FindByteInText("abc", 'x'), -1);
  EXPECT_EQ(FindByteInText("a.b.c", '.'), 1);
  EXPECT_EQ(FindLastByteInText("a.b.c", '.'), 3);
  // A lead byte right before the end ends the scan.
  EXPECT_EQ(FindLastByteInText(std::string("a.\x95"), '.'), 1);
  // The scan stops at a NUL inside the text.
  EXPECT_EQ(FindByteInText(std::string("ab\0.c", 5), '.'), -1);
}

TEST(Names, FullWidthDigitsAndLetters) {
  EXPECT_TRUE(IsFullWidthDigit(0xA3, 0xB0));
  EXPECT_TRUE(IsFullWidthDigit(0xA3, 0xB9));
  EXPECT_FALSE(IsFullWidthDigit(0xA3, 0xBA));
  EXPECT_TRUE(IsFullWidthLetter(0xA3, 0xC1));
  EXPECT_TRUE(IsFullWidthLetter(0xA3, 0xFA));
  // 0xDF lies between the two letter runs and is no letter, yet NameCharClass below accepts the
  // same pair as a name character.
  EXPECT_FALSE(IsFullWidthLetter(0xA3, 0xDF));
  EXPECT_FALSE(IsFullWidthLetter(0xA3, 0xE0));
}

// A digit, plain or full-width, may stand anywhere but first: "abc０" passes and "０abc" fails.
// Full-width punctuation and spaces are refused just like their single-byte forms.
TEST(Names, IsValidName) {
  const struct {
    std::string name;
    bool valid;
  } rows[] = {
      {"", false},
      {"1abc", false},
      {".abc", false},
      {"０abc", false},
      {"a.b", false},
      {"a b", false},
      {"星期，", false},
      {"a-b", false},
      {"abc1", true},
      {"_x", true},
      {"星期", true},
      {"abc０", true},
      {"ＡＢ", true},
      {"＿x", true},
      {"あい", true},
      {"ー", true},
      {"アイ", true},
      {"a　b", false},
      {"x（y）", false},
      {"Plan_2", true},
      {std::string("a\x95"), false},  // a lead byte without its second byte
      {std::string("\xA1\xA1"), false},
      {std::string("\xA6\xA1"), false},
      {std::string("\x81\x30"), true},
      {std::string("\xAA\x40"), true},
  };
  for (const auto& r : rows) EXPECT_EQ(IsValidName(r.name), r.valid) << r.name;
}

// The result is 0 for a single-byte name character, 1 for a double-byte one and -1 for anything
// else.
TEST(Names, NameCharClass) {
  EXPECT_EQ(NameCharClass("a", 0), 0);
  EXPECT_EQ(NameCharClass("_", 0), 0);
  EXPECT_EQ(NameCharClass(".", 0), -1);
  EXPECT_EQ(NameCharClass("星", 0), 1);
  EXPECT_EQ(NameCharClass("ー", 0), 1);
  EXPECT_EQ(NameCharClass("，", 0), -1);
  // The edges of each range of double-byte name characters.
  const struct {
    unsigned char lead, trail;
    int cls;
  } edges[] = {
      {0x81, 0x40, 1},  {0xA0, 0xFE, 1},  {0xA1, 0xA1, -1}, {0xA2, 0xB1, -1}, {0xA3, 0xAF, -1},
      {0xA3, 0xB0, 1},  {0xA3, 0xB9, 1},  {0xA3, 0xBA, -1}, {0xA3, 0xC0, -1}, {0xA3, 0xC1, 1},
      {0xA3, 0xDA, 1},  {0xA3, 0xDF, 1},  {0xA3, 0xE0, -1}, {0xA3, 0xE1, 1},  {0xA3, 0xFA, 1},
      {0xA3, 0xFB, -1}, {0xA4, 0xA0, -1}, {0xA4, 0xA1, 1},  {0xA4, 0xF3, 1},  {0xA4, 0xF4, -1},
      {0xA5, 0xA0, -1}, {0xA5, 0xA1, 1},  {0xA5, 0xF6, 1},  {0xA5, 0xF7, -1}, {0xA6, 0xA1, -1},
      {0xA8, 0xA1, -1}, {0xA9, 0x5F, -1}, {0xA9, 0x60, 1},  {0xA9, 0x61, -1}, {0xAA, 0x40, 1},
      {0xAA, 0xA1, 1},  {0xFE, 0xFE, 1},
  };
  for (const auto& e : edges) {
    // The braces build a text of exactly these two bytes; parentheses would select the constructor
    // taking a count and a fill character. The casts are needed because braces forbid narrowing to
    // a signed char.
    const std::string text{static_cast<char>(e.lead), static_cast<char>(e.trail)};
    // The int casts make the bytes print as hex numbers instead of raw characters.
    EXPECT_EQ(NameCharClass(text, 0), e.cls) << std::hex << int(e.lead) << int(e.trail);
  }
  // A lead byte without its second byte is no character.
  EXPECT_EQ(NameCharClass("\xB0", 0), -1);
  // The explicit length keeps the NUL in the text; without it this would repeat the case above,
  // where the text simply ends.
  EXPECT_EQ(NameCharClass(std::string("\xB0\0", 2), 0), -1);
}

}  // namespace
}  // namespace tvdb
