// Key order and collation forms of the index files.
#include "dbengine/collation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dbengine/index_file.h"
#include "dbengine/sort_code_table.h"

namespace tvdb {
namespace {

using Bytes = std::vector<uint8_t>;

// Each code adds one key part, and keyLength is the sum of the widths: {3, -4} makes an 8-byte
// key, 4 bytes of integer followed by 4 of text. A negative code stands for a text part of that
// many bytes.
IndexInfo InfoOf(std::vector<int32_t> codes, int32_t mode = 0, int32_t flags = 0) {
  IndexInfo info;
  info.collationMode = mode;
  info.collationFlags = flags;
  info.keyFieldCount = static_cast<int32_t>(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    info.typeCodes[i] = codes[i];
    info.keyLength += KeyFieldWidth(codes[i]);
  }
  return info;
}

// Cuts s at width or fills the rest with zeros, so the result has the fixed length of a text part.
Bytes Text(const std::string& s, int width) {
  Bytes b(width, 0);
  std::memcpy(b.data(), s.data(), std::min<size_t>(s.size(), width));
  return b;
}

// The returned pointer may lead into key or into the local buffer out, so the bytes are copied
// before out is destroyed. Comparing whole keys this way also checks the zero fill at the end.
Bytes Form(const Bytes& key, const IndexInfo& info) {
  Bytes out;
  const uint8_t* f = NormaliseTextKey(key.data(), &out, info);
  return Bytes(f, f + info.keyLength);
}

// The raw table entry, without following an overflow record as SortCodeOf does. A lead byte covers
// 94 entries starting at B0 A1: B0 A2 is entry 1 and B1 A1 is entry 94. The bytes go through
// uint8_t because a signed char would make the index negative.
uint16_t Entry(const char* ch) {
  const uint8_t lead = ch[0], trail = ch[1];
  return SortCodeTable[(lead - 0xB0) * 94 + (trail - 0xA1)];
}

TEST(SortCodeTableTest, TellingRows) {
  struct Row {
    const char* ch;
    uint16_t code;
  } rows[] = {{"啊", 0x0021}, {"芭", 0x2104}, {"凹", 0x001C}, {"插", 0x2102}, {"一", 0x3616},
              {"喳", 0x2101}, {"亍", 0x3702}, {"丶", 0},      {"齄", 0x2101}};
  for (const Row& r : rows)
    EXPECT_EQ(SortCodeOf(r.ch[0], r.ch[1]), r.code) << std::hex << int(uint8_t(r.ch[0]));

  // Characters with several readings keep all of them; the first is the one used.
  const uint16_t ao = Entry("凹"), zha = Entry("喳");
  // With the overflow bit set, the low 15 bits are a row number in SortCodeOverflow, not a code.
  // The row lists the readings in order and a zero ends it.
  ASSERT_TRUE(ao & kSortCodeOverflowBit);
  EXPECT_EQ(SortCodeOverflow[ao & 0x7FFF][0], 0x001C);
  EXPECT_EQ(SortCodeOverflow[ao & 0x7FFF][1], 0x2117);
  EXPECT_EQ(SortCodeOverflow[ao & 0x7FFF][2], 0);
  ASSERT_TRUE(zha & kSortCodeOverflowBit);
  EXPECT_EQ(SortCodeOverflow[zha & 0x7FFF][0], 0x2101);
  EXPECT_EQ(SortCodeOverflow[zha & 0x7FFF][1], 0x2102);
  EXPECT_EQ(Entry("啊"), 0x0021);  // one syllable in every tone: no overflow record
  EXPECT_EQ(Entry("芭"), 0x2104);

  // A zero entry means the character has no sort code; PinyinModes relies on this when it expects
  // 丶 to keep its own bytes.
  int zeros = 0;
  for (uint16_t e : SortCodeTable) zeros += e == 0;
  EXPECT_EQ(zeros, 43);
  for (const char* none : {"丶", "虍", "呒", "\xD7\xFA", "\xD7\xFE"}) EXPECT_EQ(Entry(none), 0);
  for (int r = 0; r < SortCodeOverflowCount; ++r) EXPECT_NE(SortCodeOverflow[r][0], 0);
}

// The context can decide the result: 0x32 becomes 0x27 in context 0x0F but stays 0x32 in 0x04, and
// 0x37 changes in 0x0A but not in 0x0B.
TEST(CollationTest, RemapSortCodeByteRules) {
  struct Row {
    uint8_t x, context, result;
  } rows[] = {{0, 0x0F, 0},       {0x32, 0x0F, 0x27}, {0x37, 0x10, 0x36}, {0x2C, 0x11, 0x2A},
              {0x32, 0x16, 0x27}, {0x32, 0x04, 0x32}, {0x01, 0, 0x13},    {0x02, 0, 0x14},
              {0x03, 0, 0x15},    {0x0B, 0, 0x0A},    {0x2F, 0x04, 0x30}, {0x31, 0x0A, 0x27},
              {0x1F, 0, 0x19},    {0x37, 0x0A, 0x36}, {0x37, 0x0B, 0x37}, {0x1A, 0x16, 0x2A},
              {0x1A, 0x15, 0x1A}, {0x2C, 0x04, 0x2C}, {0x13, 0, 0x13}};
  for (const Row& r : rows)
    EXPECT_EQ(RemapSortCodeByte(r.x, r.context), r.result)
        << std::hex << int(r.x) << " in " << int(r.context);
}

TEST(CollationTest, NormaliseReturnsTheKeyItselfWithoutFolding) {
  const IndexInfo plain = InfoOf({-8});
  // out starts with three bytes so that the check for an empty buffer proves it was cleared. Equal
  // pointers show that the key was not copied.
  Bytes key = Text("abc", 8), out{1, 2, 3};
  EXPECT_EQ(NormaliseTextKey(key.data(), &out, plain), key.data());
  EXPECT_TRUE(out.empty());
  // A key without a text part has nothing to fold, so no combination of mode and flags may cause a
  // copy.
  Bytes number{1, 2, 3, 4};
  for (int32_t mode : {0, 1, 2})
    for (int32_t flags : {0, 1, 2, 3})
      EXPECT_EQ(NormaliseTextKey(number.data(), &out, InfoOf({3}, mode, flags)), number.data());
}

TEST(CollationTest, IgnoreCaseAndSpaces) {
  const IndexInfo upper = InfoOf({-8}, 0, kCollateIgnoreCase);
  // A trail byte in a to z is never folded.
  EXPECT_EQ(Form(Bytes{'a', 'B', 0x81, 'a', 'z', 0, 0, 0}, upper),
            (Bytes{'A', 'B', 0x81, 'a', 'Z', 0, 0, 0}));
  // Removing a space closes the gap and zero-fills the end, so the key keeps its 8 bytes. The
  // double-byte space A1 A1 goes as well, while A1 A2 stays, so A1 has to be judged together with
  // its trail byte.
  const IndexInfo spaces = InfoOf({-8}, 0, kCollateIgnoreSpaces);
  EXPECT_EQ(Form(Text("a b", 8), spaces), Text("ab", 8));
  EXPECT_EQ(Form(Text("a\xA1\xA1"
                      "b",
                      8),
                 spaces),
            Text("ab", 8));
  EXPECT_EQ(Form(Text("a\xA1\xA2"
                      "b",
                      8),
                 spaces),
            Text("a\xA1\xA2"
                 "b",
                 8));
  // Parts that are not text stay as they are, in a key with a text part.
  const IndexInfo mixed = InfoOf({3, -4}, 0, kCollateIgnoreCase);
  // The first four bytes belong to the integer part. They are lower-case letters here so that
  // folding across the part boundary would show.
  Bytes key{'a', 'b', 'c', 'd', 'x', 'y', 0, 0};
  EXPECT_EQ(Form(key, mixed), (Bytes{'a', 'b', 'c', 'd', 'X', 'Y', 0, 0}));
}

TEST(CollationTest, PinyinModes) {
  const IndexInfo one = InfoOf({-8}, kCollatePinyin), two = InfoOf({-8}, kCollatePinyinFolded);
  EXPECT_EQ(Form(Text("啊", 8), one), Form(Text("阿", 8), one));
  // The code of 芭 is 0x2104. Its low byte comes first, and 0xB0 is added to both: 0x04 gives B4
  // and 0x21 gives D1.
  EXPECT_EQ(Form(Text("芭", 8), one), Text("\xB4\xD1", 8));
  EXPECT_EQ(Form(Text("丶", 8), one), Text("丶", 8));
  struct Pair {
    const char *a, *b, *form;
  } pairs[] = {{"张", "脏", "\xC3\xC8"}, {"林", "宁", "\xBA\xD7"}, {"女", "你", "\xBA\xE6"}};
  // The folded mode must give both characters of a pair one form, while the plain mode keeps them
  // apart. Less 0xB0, the form BA D7 is 0A and 27, both results found in RemapSortCodeByteRules.
  for (const Pair& p : pairs) {
    EXPECT_EQ(Form(Text(p.a, 8), two), Text(p.form, 8)) << p.a;
    EXPECT_EQ(Form(Text(p.b, 8), two), Text(p.form, 8)) << p.b;
    EXPECT_NE(Form(Text(p.a, 8), one), Form(Text(p.b, 8), one)) << p.a;
  }
  // A lead byte in the last position is kept, and nothing after it.
  EXPECT_EQ(Form(Bytes{'a', 'b', 'c', 0xB0}, InfoOf({-4}, kCollatePinyin)),
            (Bytes{'a', 'b', 'c', 0xB0}));
  // Converted characters sort after ASCII and by initial: ba (b) before da (d) before a.
  const IndexInfo cmp = InfoOf({-8}, kCollatePinyin);
  Bytes ba = Form(Text("芭", 8), cmp), da = Form(Text("大", 8), cmp), a = Form(Text("啊", 8), cmp);
  Bytes z = Form(Text("z", 8), cmp);
  EXPECT_LT(CompareKeys(ba.data(), da.data(), cmp), 0);
  EXPECT_LT(CompareKeys(da.data(), a.data(), cmp), 0);
  EXPECT_LT(CompareKeys(z.data(), ba.data(), cmp), 0);
}

template <typename T>
Bytes Raw(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// Integers are compared at full width: cut to 32 bits, 0x100000000 would sort below 0xFFFFFFFF.
// Type 8 takes the fraction as a time counted forward from the day, so -1.75 is later than -1.25,
// and -0.5 equals 0.5. For type 7 any two nonzero bytes are equal. A lead byte in the last place
// of a text counts as its end.
TEST(CollationTest, CompareKeysByType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    int32_t code;
    Bytes a, b;
    int expected;
  } rows[] = {
      {1, {0x80}, {0x7F}, 1},
      {2, Raw<int16_t>(-32768), Raw<int16_t>(32767), -1},
      {3, Raw<int32_t>(-1), Raw<int32_t>(1), -1},
      {4, Raw<int64_t>(-1), Raw<int64_t>(0), -1},
      {4, Raw<int64_t>(0x100000000LL), Raw<int64_t>(0xFFFFFFFFLL), 1},
      {5, Raw<float>(1.5f), Raw<float>(1.5f), 0},
      // A NaN equals itself and sorts after every number, infinity included.
      {5, Raw<float>(float(nan)), Raw<float>(1), 1},
      {5, Raw<float>(1), Raw<float>(float(nan)), -1},
      {6, Raw<double>(nan), Raw<double>(nan), 0},
      {6, Raw<double>(nan), Raw<double>(-nan), 0},
      {6, Raw<double>(std::numeric_limits<double>::infinity()), Raw<double>(nan), -1},
      {8, Raw<double>(nan), Raw<double>(2958465.0), 1},
      {8, Raw<double>(nan), Raw<double>(nan), 0},
      {6, Raw<double>(2), Raw<double>(1), 1},
      {7, {1}, {0xFF}, 0},
      {7, {0}, {1}, -1},
      {8, Raw<double>(-1.75), Raw<double>(-1.25), 1},
      {8, Raw<double>(-0.5), Raw<double>(0.5), 0},
      {8, Raw<double>(1.0), Raw<double>(-0.5), 1},
      {9, Raw<uint32_t>(0x80000000u), Raw<uint32_t>(1), 1},
      {-8, Text("ab", 8), Text("abc", 8), -1},
      {-8, Text("abc\0x", 8), Text("abc\0y", 8), 0},
      {-4, {'a', 'b', 'c', 0xB0}, {'a', 'b', 'c', 0xC0}, 0},
      {-4, {'a', 'b', 'c', 0xB0}, {'a', 'b', 'c', 'z'}, -1},
      {-4, {0xB0, 0xA1, 0, 0}, {0xB0, 0xA2, 0, 0}, -1},
  };
  for (const Row& r : rows) {
    const IndexInfo info = InfoOf({r.code});
    // The result must be exactly -1, 0 or 1; another number of the right sign fails here.
    EXPECT_EQ(CompareKeys(r.a.data(), r.b.data(), info), r.expected) << "code " << r.code;
  }
  // The first part that differs decides.
  const IndexInfo two = InfoOf({3, -4});
  Bytes a = Raw<int32_t>(1), b = Raw<int32_t>(1);
  a.insert(a.end(), {'b', 0, 0, 0});
  b.insert(b.end(), {'a', 0, 0, 0});
  EXPECT_EQ(CompareKeys(a.data(), b.data(), two), 1);
}

}  // namespace
}  // namespace tvdb
