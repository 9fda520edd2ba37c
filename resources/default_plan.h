// The built-in plan: the database image every new plan file starts from, and the layout of a
// plan record, shared by the image, the application and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "dbengine/data_file_format.h"

namespace tvapp {

constexpr int kPlanFieldCount = 5;
constexpr int kPlanDataStart = tvdb::DataStartFor(kPlanFieldCount);  // 476
constexpr int kPlanRecordSize = 316;
constexpr int kPlanRecordCount = 360;
constexpr int32_t kPlanRecordCounter = 382;
constexpr int kPlanFileSize = kPlanDataStart + kPlanRecordCount * kPlanRecordSize;  // 114236

// A plan record: the record word, then the five fields with no gap.
constexpr int kRecordWordOffset = 0;
constexpr int kWeekdayOffset = 4;  // 星期, IntField
constexpr int kTimeOffset = 8;     // 时间, TextField
constexpr int kTimeWidth = 8;
constexpr int kMusicOffset = 16;  // 音乐
constexpr int kMusicWidth = 200;
constexpr int kDurationOffset = 216;  // 持续秒
constexpr int kDurationWidth = 40;
constexpr int kEventOffset = 256;  // 打铃事件名称
constexpr int kEventWidth = 60;

// Weekday d (1 Sunday .. 7 Saturday) owns 50 records: row r is record d * 50 - 50 + r.
constexpr int kDayRows = 50;
constexpr int DayBlockFirstRecord(int weekday) {
  return weekday * kDayRows - (kDayRows - 1);
}

// The 114236 bytes of the built-in plan.
const std::vector<uint8_t>& DefaultPlanDatabase();

}  // namespace tvapp
