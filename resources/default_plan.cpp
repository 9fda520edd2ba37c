/*
 * Builds a complete plan database in memory, from the header and field descriptors to 360
 * fixed-size records, out of one 40-row sample school day. BuildImage starts from a zeroed buffer
 * of the final size, writes the header and descriptors, gives each record its word and stored
 * weekday, then has PutDay lay the sample rows over the seven day blocks. Short or empty texts are
 * not padded, so the helpers depend on that zeroed buffer. DefaultPlanDatabase does this once and
 * then shares the result.
 */
#include "resources/default_plan.h"

#include <cstring>
#include <string>

#include "dbengine/byte_order.h"

namespace tvapp {
namespace {

using namespace tvdb;

struct Row {
  const char* time;
  const char* music;  // a file name in kMusicFolder
  // Seconds, as text, because the record keeps 持续秒 in a TextField.
  const char* duration;
  const char* event;
};

constexpr const char* kMusicFolder = "E:\\音乐\\音乐、歌曲\\";
constexpr const char* kHoliday = "假";

// The sample school day; rows 10 and 39 are empty.
constexpr Row kSampleDay[40] = {
    {"06:00:00", "01.MP3", "120", "起床铃声"},
    {"06:20:00", "Heartstrings.MP3", "27", "预备铃"},
    {"07:10:00", "上课铃加强.MP3", "20", "早自修上课"},
    {"07:30:00", "上课铃加强.MP3", "27", "早自修下课"},
    {"07:40:00", "上课铃加强.MP3", "20", "第一节课开始"},
    {"08:25:00", "Song from a Secret Garden加强版.mp3", "27", "第一节课结束"},
    {"08:35:00", "上课铃加强.MP3", "20", "第二节课开始"},
    {"09:20:00", "Song from a Secret Garden加强版.mp3", "27", "第二节课下课"},
    {"09:20:30", "运动员进行曲(2首).mp3", "360", "广播体操"},
    {"", "", "", ""},
    {"09:44:35", "上课铃加强.MP3", "20", "第三节课上课"},
    {"09:45:00", "眼保健操加强.MP3", "300", "眼保健操"},
    {"10:35:00", "Song from a Secret Garden加强版.mp3", "27", "第三节下课"},
    {"10:45:00", "上课铃加强.MP3", "20", "第四节课上课"},
    {"11:30:00", "Song from a Secret Garden加强版.mp3", "27", "第四节课结束"},
    {"11:35:00", "Song from a Secret Garden加强版.mp3", "27", "八年级中餐"},
    {"11:40:00", "你我共同的家园.mp3", "600", "中餐音乐"},
    {"12:20:00", "上课铃加强.MP3", "20", "午休上课"},
    {"13:00:00", "Song from a Secret Garden加强版.mp3", "27", "午休下课"},
    {"13:10:00", "上课铃加强.MP3", "20", "第五节课开始"},
    {"13:55:00", "Song from a Secret Garden加强版.mp3", "27", "第五节课下课"},
    {"14:04:35", "上课铃加强.MP3", "20", "第六节课开始"},
    {"14:05:00", "眼保健操加强.MP3", "300", "眼保健操"},
    {"14:55:00", "Song from a Secret Garden加强版.mp3", "27", "第六节课下课"},
    {"15:05:00", "上课铃加强.MP3", "20", "第七节课开始"},
    {"15:50:00", "Song from a Secret Garden加强版.mp3", "27", "第七节课下课"},
    {"16:00:00", "上课铃加强.MP3", "20", "作业整理课开始"},
    {"16:42:00", "晚点号.MP3", "10", "作业整理课结束"},
    {"16:50:00", "回家.MP3", "2700", "放学音乐"},
    {"18:00:00", "02.MP3", "120", "晚间音乐"},
    {"19:00:00", "Song from a Secret Garden加强版.mp3", "27", "晚自修"},
    {"19:10:00", "上课铃加强.MP3", "20", "晚自修"},
    {"20:00:00", "Song from a Secret Garden加强版.mp3", "27", "晚自修"},
    {"20:09:35", "上课铃加强.MP3", "20", "预备铃"},
    {"20:10:00", "眼保健操加强.MP3", "300", "眼保健操"},
    {"21:00:00", "Song from a Secret Garden加强版.mp3", "27", "晚自修"},
    {"21:30:00", "03.MP3", "25", "就寝音乐"},
    {"21:35:00", "04.MP3", "120", "预备铃"},
    {"", "", "", ""},
    {"06:00:00", "01.MP3", "120", "起床铃声"},
};

struct FieldSpec {
  const char* name;
  int32_t type;
  int32_t offset;
  int32_t width;
};

// The record word at offset 0 has no descriptor, so the first field starts at 4. The texts follow
// each other with no gap, as 16 + 200 = 216 for 持续秒.
constexpr FieldSpec kFields[kPlanFieldCount] = {
    {"星期", IntField, kWeekdayOffset, 0},
    {"时间", TextField, kTimeOffset, kTimeWidth},
    {"音乐", TextField, kMusicOffset, kMusicWidth},
    {"持续秒", TextField, kDurationOffset, kDurationWidth},
    {"打铃事件名称", TextField, kEventOffset, kEventWidth},
};

// 2 November 2013, 10:42:15 as an OLE automation date.
constexpr uint8_t kStamp[8] = {0x06, 0x5B, 0xB0, 0x45, 0x8E, 0x4D, 0xE4, 0x40};

// The stored 星期 values run in blocks that drift from the day blocks from record 151 on.
struct WeekdayRun {
  int lastRecord;
  int32_t value;
};
// Must stay in ascending order, since StoredWeekday takes the first run that reaches the record.
// Record 155 is row 5 of weekday 4 but stores 3; record 161, row 11, is the first to store 4.
constexpr WeekdayRun kWeekdayRuns[] = {{50, 1},  {100, 2}, {160, 3}, {210, 4},
                                       {260, 5}, {310, 6}, {360, 7}};

// Record words run 1 to 280, then skip two numbers.
int32_t RecordWord(int record) {
  // Record 280 gets 280, record 281 gets 283 and the last, 360, gets 362.
  return record <= 280 ? record : record + 2;
}

int32_t StoredWeekday(int record) {
  for (const WeekdayRun& run : kWeekdayRuns)
    if (record <= run.lastRecord) return run.value;
  return 0;
}

void PutI32(std::vector<uint8_t>& image, size_t at, int32_t v) {
  // The tvdb:: is needed: this function hides the engine's one of the same name, so a bare call
  // would not find it.
  tvdb::PutI32(&image[at], v);
}

void PutText(std::vector<uint8_t>& image, size_t at, int width, const std::string& text) {
  // Copies bytes without a terminator: a text that fills its field, such as 06:00:00 in the 8
  // bytes of 时间, has no zero of its own after it. Longer text is cut at the width.
  std::memcpy(&image[at], text.data(), std::min<size_t>(text.size(), width));
}

// The four text fields of a record (1-based), as stored.
void PutFields(std::vector<uint8_t>& image, int record, const std::string& time,
               const std::string& music, const std::string& duration, const std::string& event) {
  // Records count from 1, so record 1 starts at 476 and record 151 at 476 + 150 * 316 = 47876.
  const size_t at = kPlanDataStart + static_cast<size_t>(record - 1) * kPlanRecordSize;
  PutText(image, at + kTimeOffset, kTimeWidth, time);
  PutText(image, at + kMusicOffset, kMusicWidth, music);
  PutText(image, at + kDurationOffset, kDurationWidth, duration);
  PutText(image, at + kEventOffset, kEventWidth, event);
}

void PutRow(std::vector<uint8_t>& image, int record, const Row& row, bool withTime = true) {
  // An empty music name stays empty instead of becoming a bare folder path, which keeps the blank
  // rows blank.
  const std::string music = *row.music != 0 ? std::string(kMusicFolder) + row.music : "";
  PutFields(image, record, withTime ? row.time : "", music, row.duration, row.event);
}

void PutDay(std::vector<uint8_t>& image, int weekday) {
  const int first = DayBlockFirstRecord(weekday);
  // Weekdays 1 to 3 hold the sample day in rows 1 to 40, weekdays 4 to 7 in rows 11 to 50.
  const int firstRow = weekday <= 3 ? 1 : 11;
  // For weekday 4, first is 151 and firstRow 11, so the sample fills records 161 to 200, starting
  // just where the stored weekday becomes 4.
  for (int i = 0; i < 40; ++i) PutRow(image, first + firstRow - 1 + i, kSampleDay[i]);
  if (weekday == 4) {
    // Rows 1 to 8: the evening rows without their times; row 10 marks a holiday.
    for (int i = 0; i < 8; ++i) PutRow(image, first + i, kSampleDay[30 + i], false);
    // This is record 160. All four texts hold the mark, so 时间 is not a time of day here.
    PutFields(image, first + 9, kHoliday, kHoliday, kHoliday, kHoliday);
  }
}

std::vector<uint8_t> BuildImage() {
  std::vector<uint8_t> image(kPlanFileSize, 0);
  PutI32(image, kMagicOffset, static_cast<int32_t>(kPlainMagic));
  PutI32(image, kVersionOffset, kFormatVersion);
  std::memcpy(&image[kStampOffset], kStamp, sizeof kStamp);
  PutI32(image, kRecordCountOffset, kPlanRecordCount);
  PutI32(image, kRecordCounterOffset, kPlanRecordCounter);
  PutI32(image, kRecordSizeOffset, kPlanRecordSize);
  PutI32(image, kFieldCountOffset, kPlanFieldCount);
  for (int f = 0; f < kPlanFieldCount; ++f) {
    const size_t at = kDescriptorsOffset + static_cast<size_t>(f) * kDescriptorSize;
    // One byte less than the maximum, so a name of full length still leaves a zero behind it.
    PutText(image, at, kFieldNameMax - 1, kFields[f].name);
    PutI32(image, at + kDescTypeOffset, kFields[f].type);
    PutI32(image, at + kDescOffsetOffset, kFields[f].offset);
    PutI32(image, at + kDescWidthOffset, kFields[f].width);
  }
  for (int record = 1; record <= kPlanRecordCount; ++record) {
    const size_t at = kPlanDataStart + static_cast<size_t>(record - 1) * kPlanRecordSize;
    PutI32(image, at + kRecordWordOffset, RecordWord(record));
    PutI32(image, at + kWeekdayOffset, StoredWeekday(record));
  }
  // The day blocks end at record 350. Records 351 to 360 keep only the word and the weekday 7 set
  // above, with empty texts.
  for (int weekday = 1; weekday <= 7; ++weekday) PutDay(image, weekday);
  return image;
}

}  // namespace

// The reference is to the one shared image, so a caller that wants a changed plan must copy the
// bytes first.
const std::vector<uint8_t>& DefaultPlanDatabase() {
  static const std::vector<uint8_t> image = BuildImage();
  return image;
}

}  // namespace tvapp
