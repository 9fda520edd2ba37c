// The built-in plan image, checked against the plan's description rather than against the
// code that builds it.
#include "resources/default_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data_file_fixture.h"
#include "dbengine/database.h"
#include "dbengine/records.h"

namespace tvapp {
namespace {

using tvdb::FieldDescriptor;

const uint8_t* Image() {
  return DefaultPlanDatabase().data();
}

// memcpy reads at any alignment and in the machine's own byte order; the expected numbers hold on
// a little-endian machine.
int32_t I32(size_t at) {
  int32_t v;
  std::memcpy(&v, Image() + at, 4);
  return v;
}

// Records count from 1. They start at 116 + 5 * 72 = 476 and are 316 bytes apart, so Record(2) is
// at 792.
const uint8_t* Record(int n) {
  return Image() + 476 + static_cast<size_t>(n - 1) * 316;
}

// A text field's text; the bytes after it must all be zero.
std::string FieldText(int record, int offset, int width) {
  const char* p = reinterpret_cast<const char*>(Record(record) + offset);
  // A value may fill its field without a closing NUL, as "06:00:00" does in 8 bytes, so the search
  // stops at width.
  const size_t len = strnlen(p, width);
  for (size_t i = len; i < static_cast<size_t>(width); ++i)
    EXPECT_EQ(p[i], 0) << "record " << record << " offset " << offset;
  return std::string(p, len);
}

struct Texts {
  std::string time, music, duration, event;
  bool operator==(const Texts&) const = default;
};

// Days are taken as blocks of 50 records by position: RowOf(4, 10) is record 160. The weekday
// stored in the record can differ, and is 3 there.
Texts RowOf(int weekday, int row) {
  const int r = weekday * 50 - 50 + row;
  return {FieldText(r, 8, 8), FieldText(r, 16, 200), FieldText(r, 216, 40), FieldText(r, 256, 60)};
}

const std::string kFolder = "E:\\音乐\\音乐、歌曲\\";

TEST(DefaultPlan, HeaderAndDescriptors) {
  // 476 + 360 * 316 = 114236.
  ASSERT_EQ(DefaultPlanDatabase().size(), 114236u);
  EXPECT_EQ(std::memcmp(Image(), "WEDB", 4), 0);
  EXPECT_EQ(I32(4), 0x00010000);
  const uint8_t stamp[8] = {0x06, 0x5B, 0xB0, 0x45, 0x8E, 0x4D, 0xE4, 0x40};
  EXPECT_EQ(std::memcmp(Image() + 8, stamp, 8), 0);
  double days;
  std::memcpy(&days, Image() + 8, 8);
  EXPECT_NEAR(days, 41580.44600694445, 1e-9);
  EXPECT_EQ(I32(16), 360);
  EXPECT_EQ(I32(20), 382);
  // The 316 bytes are the record word and the weekday at 4 bytes each, then the texts of 8, 200,
  // 40 and 60.
  EXPECT_EQ(I32(24), 316);
  for (int i = 28; i < 112; ++i) EXPECT_EQ(Image()[i], 0) << i;
  EXPECT_EQ(I32(112), 5);

  const struct {
    const char* name;
    int type, offset, width;
  } fields[] = {{"星期", 3, 4, 0},
                {"时间", 10, 8, 8},
                {"音乐", 10, 16, 200},
                {"持续秒", 10, 216, 40},
                {"打铃事件名称", 10, 256, 60}};
  for (int f = 0; f < 5; ++f) {
    const uint8_t* d = Image() + 116 + 72 * f;
    // strlen counts bytes, not characters, and the name's 20-byte slot must be zero after them.
    const size_t nameLength = std::strlen(fields[f].name);
    EXPECT_EQ(std::memcmp(d, fields[f].name, nameLength), 0) << f;
    for (size_t i = nameLength; i < 20; ++i) EXPECT_EQ(d[i], 0) << f;
    EXPECT_EQ(I32(116 + 72 * f + 20), fields[f].type);
    EXPECT_EQ(I32(116 + 72 * f + 24), fields[f].offset);
    EXPECT_EQ(I32(116 + 72 * f + 28), fields[f].width);
    for (int i = 32; i < 72; ++i) EXPECT_EQ(d[i], 0) << f;
  }
}

TEST(DefaultPlan, RecordWordsAndStoredWeekdays) {
  for (int n = 1; n <= 360; ++n) {
    int32_t word, weekday;
    std::memcpy(&word, Record(n), 4);
    std::memcpy(&weekday, Record(n) + 4, 4);
    // The words skip 281 and 282, so record 281 holds 283 and record 360 holds 362.
    EXPECT_EQ(word, n <= 280 ? n : n + 2) << n;
    // Weekday 3 has sixty records, 101 to 160, and the others fifty. Integer division does the
    // rest: 161 to 210 give 4, and 311 to 360 give 7.
    const int expected = n <= 50 ? 1 : n <= 100 ? 2 : n <= 160 ? 3 : 4 + (n - 161) / 50;
    EXPECT_EQ(weekday, expected) << n;
  }
}

TEST(DefaultPlan, SampleDayRowsAsDescribed) {
  const Texts empty;
  EXPECT_EQ(RowOf(1, 1), (Texts{"06:00:00", kFolder + "01.MP3", "120", "起床铃声"}));
  EXPECT_EQ(RowOf(1, 9), (Texts{"09:20:30", kFolder + "运动员进行曲(2首).mp3", "360", "广播体操"}));
  EXPECT_EQ(RowOf(1, 10), empty);
  EXPECT_EQ(RowOf(1, 28), (Texts{"16:42:00", kFolder + "晚点号.MP3", "10", "作业整理课结束"}));
  EXPECT_EQ(RowOf(1, 29), (Texts{"16:50:00", kFolder + "回家.MP3", "2700", "放学音乐"}));
  EXPECT_EQ(RowOf(1, 38), (Texts{"21:35:00", kFolder + "04.MP3", "120", "预备铃"}));
  EXPECT_EQ(RowOf(1, 39), empty);
  EXPECT_EQ(RowOf(1, 40), RowOf(1, 1));

  for (int row = 1; row <= 50; ++row) {
    for (int d : {2, 3}) EXPECT_EQ(RowOf(d, row), RowOf(1, row)) << d << "/" << row;
    if (row > 40) {
      EXPECT_EQ(RowOf(1, row), empty) << row;
    }
  }
  // Weekdays 4 to 7 carry the sample day ten rows lower.
  for (int d = 4; d <= 7; ++d)
    for (int row = 11; row <= 50; ++row) EXPECT_EQ(RowOf(d, row), RowOf(1, row - 10)) << d;
  for (int d = 5; d <= 7; ++d)
    for (int row = 1; row <= 10; ++row) EXPECT_EQ(RowOf(d, row), empty) << d;
}

TEST(DefaultPlan, WeekdayFourHeadRowsAndTheRecordsBeyondTheDays) {
  for (int row = 1; row <= 8; ++row) {
    // The rows repeat rows 31 to 38 of weekday 1, all but the time, which is blank here.
    Texts expected = RowOf(1, row + 30);
    expected.time.clear();
    EXPECT_EQ(RowOf(4, row), expected) << row;
  }
  EXPECT_EQ(RowOf(4, 9), Texts{});
  EXPECT_EQ(RowOf(4, 10), (Texts{"假", "假", "假", "假"}));
  // Seven days of fifty rows end at record 350. The last ten carry only the word and weekday in
  // their first 8 bytes.
  for (int n = 351; n <= 360; ++n) {
    for (int i = 8; i < 316; ++i) EXPECT_EQ(Record(n)[i], 0) << n;
  }
}

TEST(DefaultPlan, TimesAndMusicPaths) {
  for (int n = 1; n <= 360; ++n) {
    const std::string time = FieldText(n, 8, 8);
    const std::string music = FieldText(n, 16, 200);
    // Record 160 holds one marker character in each text field, so it is left out of the format
    // rules.
    if (!time.empty() && n != 160) {
      // This has to be an ASSERT, because the next lines index up to position 5.
      ASSERT_EQ(time.size(), 8u) << n;
      EXPECT_EQ(time[2], ':');
      EXPECT_EQ(time[5], ':');
    }
    if (music.empty() || n == 160) continue;
    EXPECT_EQ(music.rfind(kFolder, 0), 0u) << n;
    const std::string ext = music.substr(music.size() - 4);
    EXPECT_TRUE(ext == ".MP3" || ext == ".mp3") << n;
  }
}

TEST(DefaultPlan, OpensWithoutRepair) {
  tvdb::fixture::TempDir dir;
  const std::string path = dir.File("new.edb");
  tvdb::fixture::WriteBytes(path, DefaultPlanDatabase());
  tvdb::Database db;
  ASSERT_EQ(db.OpenDatabaseFiles(path, nullptr, false, 0, nullptr, nullptr), tvdb::DbOk);
  EXPECT_EQ(db.FieldCount(), 5);
  EXPECT_EQ(db.dataStart, 476);
  int32_t count = 0;
  EXPECT_EQ(tvdb::ReadRecordCount(db, &count), tvdb::DbOk);
  EXPECT_EQ(count, 360);
  EXPECT_GT(count, 280);  // the start-up's floor
  db.CloseFiles();
  // The open was read-write and could have repaired the file, so equal bytes show that the image
  // needed no repair.
  EXPECT_EQ(tvdb::fixture::ReadBytes(path), DefaultPlanDatabase());
}

}  // namespace
}  // namespace tvapp
