// The timetable page on the simulated backend, against the built-in plan opened through the
// engine: the grid's shape, a weekday loaded and saved, and a whole day copied, pasted and
// cleared.
#include "app/timetable_days.h"

#include <cstring>

#include "dbengine/data_file_format.h"
#include "tests/app/app_fixture.h"

namespace tvapp {
namespace {

using tvtest::AppTest;

// The four stored texts of a plan record (1-based), read from the file itself.
struct StoredRow {
  // Each text ends at its first zero byte; whatever follows it in the field is not compared.
  std::string time, music, duration, event;
  // Lets the assertions compare whole rows, and makes StoredRow{} stand for an emptied record.
  bool operator==(const StoredRow&) const = default;
};
// Works on the file's bytes without the engine, so a fault in the engine's own reading cannot hide
// a wrong write. Record 3, for example, starts two record sizes after kPlanDataStart. The record
// must lie inside the file, since substr throws when the start is past the end.
StoredRow ReadStored(const std::string& file, int record) {
  const size_t at = kPlanDataStart + static_cast<size_t>(record - 1) * kPlanRecordSize;
  auto text = [&](int offset, int width) {
    std::string s = file.substr(at + offset, width);
    // A text that fills its field has no zero byte. find then returns npos and substr keeps the
    // full width, as with the 200-byte path in the save test.
    return s.substr(0, s.find('\0'));
  };
  return {text(kTimeOffset, kTimeWidth), text(kMusicOffset, kMusicWidth),
          text(kDurationOffset, kDurationWidth), text(kEventOffset, kEventWidth)};
}

class TimetableDaysTest : public AppTest {
 protected:
  // Overriding SetUp replaces the base version, so it has to be called here, and before the grid
  // is touched.
  void SetUp() override {
    AppTest::SetUp();
    SetUpTimetableGrid();
  }
  // Reads the file anew on each call; a test that saves again must call it again to see the
  // result.
  std::string PlanFile() { return tvplat::ReadFileBytes(PlanPath); }
  // Every record outside weekday d's block is as the built-in plan has it.
  void ExpectOtherBlocksUntouched(int d) {
    std::string now = PlanFile();
    std::string image(DefaultPlanDatabase().begin(), DefaultPlanDatabase().end());
    for (int rec = 1; rec <= kPlanRecordCount; ++rec) {
      // Skips the block that may have changed. For weekday 6 that is records 251 to 300;
      // everything before and after must equal the built-in plan.
      if (rec >= DayBlockFirstRecord(d) && rec < DayBlockFirstRecord(d) + kDayRows) continue;
      ASSERT_EQ(ReadStored(now, rec), ReadStored(image, rec)) << "record " << rec;
    }
  }
};

TEST_F(TimetableDaysTest, GridHasItsHeadersWidthsAlignmentsAndRowLabels) {
  EXPECT_EQ(tvplat::GridColumnCount(高级表格1), 5);
  // Row 0 holds the headers, so grid row r is the day's row r and no offset is needed between
  // them.
  EXPECT_EQ(tvplat::GridRowCount(高级表格1), 51);
  const int widths[] = {80, 60, 285, 85, 110};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(sim_->ColumnWidth(高级表格1, c), widths[c]);
  EXPECT_EQ(Cell(0, 0), "");
  EXPECT_EQ(Cell(0, 1), "时间");
  EXPECT_EQ(Cell(0, 2), "播放音乐路径(可下拉选歌)    音量(0-100)");
  EXPECT_EQ(Cell(0, 3), "持续秒+音量");
  EXPECT_EQ(Cell(0, 4), "打铃事件名称");
  for (int r = 0; r <= 50; ++r) {
    EXPECT_EQ(sim_->CellAlignment(高级表格1, r, 0), tvplat::kAlignCentre);
    EXPECT_EQ(sim_->CellAlignment(高级表格1, r, 1), tvplat::kAlignCentre);
    EXPECT_EQ(sim_->CellAlignment(高级表格1, r, 2),
              r == 0 ? tvplat::kAlignCentre : tvplat::kAlignLeft);
    EXPECT_EQ(sim_->CellAlignment(高级表格1, r, 3), 0);  // the grid's default
  }
  // Rows come in pairs, an odd row for 上 and the following even row for 下: pair n has rows 2n-1
  // and 2n, so row 19 is the tenth 上 and row 50 the 25th 下. The leading 第 is dropped from the
  // eleventh pair on.
  const std::pair<int, const char*> labels[] = {
      {1, "第一次上"},  {2, "第一次下"},  {19, "第十次上"},   {20, "第十次下"},
      {21, "十一次上"}, {40, "二十次下"}, {41, "二十一次上"}, {50, "二十五次下"}};
  for (const auto& [row, label] : labels) EXPECT_EQ(Cell(row, 0), label) << row;

  // The drop-down list is set up by a call of its own, not by SetUpTimetableGrid, so its column
  // type is checked only after this.
  SetUpMusicList();
  EXPECT_EQ(sim_->Unit(高级表格1).columnTypes.at(2), tvplat::kColumnDropDownList);
  const std::vector<std::string> items = {"播放", "选择文件...", "选择目录...",
                                          "选择收音机电台..."};
  EXPECT_EQ(sim_->Unit(高级表格1).listItems, items);
}

TEST_F(TimetableDaysTest, LoadDayFillsTheGridAndTheTimetableFromItsOwnBlock) {
  DayModified = true;
  LoadDay(2);
  EXPECT_EQ(GridWeekday, 2);
  EXPECT_TRUE(DayModified);  // loading leaves it alone
  EXPECT_EQ(Cell(1, 1), "06:00:00");
  EXPECT_EQ(Cell(1, 2), "E:\\音乐\\音乐、歌曲\\01.MP3");
  EXPECT_EQ(Cell(1, 3), "120");
  EXPECT_EQ(Cell(1, 4), "起床铃声");
  EXPECT_EQ(Cell(41, 1), "");
  std::string image(DefaultPlanDatabase().begin(), DefaultPlanDatabase().end());
  // The first, a middle and the last block, loaded one after another, so rows left over from the
  // day before would show.
  for (int d : {1, 4, 7}) {
    LoadDay(d);
    for (int r = 1; r <= 50; ++r) {
      // Row 1 is the block's first record, hence the -1.
      StoredRow s = ReadStored(image, DayBlockFirstRecord(d) + r - 1);
      StoredRow grid{Cell(r, 1), Cell(r, 2), Cell(r, 3), Cell(r, 4)};
      // The timetable takes column first and row second, the reverse of Cell(row, column).
      StoredRow active{ActiveDayRows(1, r), ActiveDayRows(2, r), ActiveDayRows(3, r),
                       ActiveDayRows(4, r)};
      ASSERT_EQ(grid, s) << "weekday " << d << " row " << r;
      ASSERT_EQ(active, s) << "weekday " << d << " row " << r;
    }
  }
  EXPECT_EQ(Cell(11, 1), "06:00:00");  // weekday 7 holds the sample day from row 11
}

TEST_F(TimetableDaysTest, SaveWritesEveryRowCutToItsFieldAndReloads) {
  std::vector<std::string> feedback;
  // The success text is visible only while SaveDay waits, as the label has its usual text back on
  // return. Recording it inside the delay is the way to see it.
  sim_->onDelay = [&](int ms) {
    feedback.push_back(Caption(透明标签8) + "/" + std::to_string(ms));
  };
  LoadDay(3);
  DayModified = true;
  // 3 + 250 + 4 = 257 bytes, more than the 200 the music field holds, so the stored path loses its
  // end, extension included.
  const std::string longPath = "D:\\" + std::string(250, 'x') + ".mp3";
  // The time has nine characters for a field of eight, so the last 1 is cut off.
  SetRow(5, "08:00:001", longPath, "30+50", "早读");
  SetRow(6, "", "", "", "");  // an emptied row is written too
  SetRow(7, "09:00:00", "", "", "");
  ActiveDayRows(1, 7) = "stale";  // the save reloads the timetable from the file
  SaveDay();

  EXPECT_FALSE(DayModified);
  EXPECT_EQ(feedback, std::vector<std::string>{"保存成功/500"});
  EXPECT_EQ(Caption(透明标签8), "每次修改都要保存");
  // The grid shows the cut texts too, because the save loads the day back from the file.
  EXPECT_EQ(Cell(5, 1), "08:00:00");
  EXPECT_EQ(Cell(5, 2), longPath.substr(0, 200));
  EXPECT_EQ(ActiveDayRows(2, 5), longPath.substr(0, 200));
  EXPECT_EQ(ActiveDayRows(1, 7), "09:00:00");

  std::string file = PlanFile();
  const int first = DayBlockFirstRecord(3);
  // Row 5 is the block's first record plus 4.
  EXPECT_EQ(ReadStored(file, first + 4),
            (StoredRow{"08:00:00", longPath.substr(0, 200), "30+50", "早读"}));
  EXPECT_EQ(ReadStored(file, first + 5), StoredRow{});
  ExpectOtherBlocksUntouched(3);
}

TEST_F(TimetableDaysTest, SaveTargetsTheGridsWeekdayWhileTheSettingsPageIsShown) {
  LoadDay(5);
  // The toolbar's choice is now the settings page, not a weekday. Had the save used ShownWeekday
  // to find its block, it would have missed weekday 5.
  ShownWeekday = kSettingsButton;
  SetRow(1, "12:00:00", "上课铃声", "10", "午");
  SaveDay();
  EXPECT_EQ(GridWeekday, 5);
  EXPECT_EQ(ReadStored(PlanFile(), DayBlockFirstRecord(5)),
            (StoredRow{"12:00:00", "上课铃声", "10", "午"}));
  ExpectOtherBlocksUntouched(5);
}

TEST_F(TimetableDaysTest, CopyTrimsIntoTheBufferAndPastesIntoAnotherDay) {
  LoadDay(2);
  // The time has ordinary spaces around it and the music text full-width ones; both kinds are
  // trimmed at the ends, while the tab before 20 is kept.
  SetRow(3, "  07:10:00 ", "　上课铃声　", "\t20", "早自修上课");
  CopyDay();
  ASSERT_EQ(sim_->Boxes().size(), 1u);
  EXPECT_EQ(sim_->Boxes()[0].text, "当前星期复制成功,请选择别的星期进行粘贴");
  EXPECT_EQ(sim_->Boxes()[0].flags, tvplat::kBoxOk);
  EXPECT_EQ(sim_->Boxes()[0].title, "信息：");
  EXPECT_TRUE(CopyBufferValid);
  EXPECT_EQ(Cell(3, 1), "  07:10:00 ");  // the grid keeps its texts
  // Column first, then row, as in the timetable.
  EXPECT_EQ(CopyBuffer(1, 3), "07:10:00");
  EXPECT_EQ(CopyBuffer(2, 3), "上课铃声");
  EXPECT_EQ(CopyBuffer(3, 3), "\t20");  // tabs stay

  LoadDay(6);
  // Fills the grid from the buffer and saves at once, so the file changes without a separate
  // SaveDay. The target is the day loaded in the grid, here 6.
  PasteDay();
  EXPECT_FALSE(DayModified);  // pasted, then saved
  EXPECT_EQ(GridWeekday, 6);
  std::string file = PlanFile();
  EXPECT_EQ(ReadStored(file, DayBlockFirstRecord(6) + 2),
            (StoredRow{"07:10:00", "上课铃声", "\t20", "早自修上课"}));
  EXPECT_EQ(ReadStored(file, DayBlockFirstRecord(6) + 40), StoredRow{});  // row 41 of Monday
  // The same copy pastes again into a third day.
  LoadDay(1);
  // Pasting leaves the buffer valid, so one copy can serve several days.
  PasteDay();
  EXPECT_EQ(ReadStored(PlanFile(), DayBlockFirstRecord(1) + 2).time, "07:10:00");
}

TEST_F(TimetableDaysTest, PasteBeforeAnyCopySavesTheGridAsItIs) {
  LoadDay(4);
  SetRow(20, "10:00:00", "x.mp3", "5", "改");
  // With no valid buffer the grid is not overwritten, yet the save still runs: the edit in row 20
  // reaches the file, and the 500 ms wait shows that the usual feedback appeared.
  PasteDay();
  EXPECT_EQ(ReadStored(PlanFile(), DayBlockFirstRecord(4) + 19).music, "x.mp3");
  EXPECT_EQ(Caption(透明标签8), "每次修改都要保存");
  EXPECT_EQ(sim_->DelayedMs(), 500);
}

TEST_F(TimetableDaysTest, ClearEmptiesOnlyTheGridUntilSaved) {
  LoadDay(2);
  ClearDay();
  EXPECT_TRUE(DayModified);
  EXPECT_EQ(Cell(1, 1), "");
  EXPECT_EQ(Cell(1, 0), "第一次上");  // labels stay
  // The day exists in three places: the grid, the active timetable and the file. Clearing touches
  // the first alone, so the old times stay in force until SaveDay carries the empty rows to the
  // other two.
  EXPECT_EQ(ActiveDayRows(1, 1), "06:00:00");
  EXPECT_EQ(ReadStored(PlanFile(), DayBlockFirstRecord(2)).time, "06:00:00");
  SaveDay();
  std::string file = PlanFile();
  for (int r = 0; r < 50; ++r) ASSERT_EQ(ReadStored(file, DayBlockFirstRecord(2) + r), StoredRow{});
  EXPECT_EQ(ActiveDayRows(1, 1), "");
  ExpectOtherBlocksUntouched(2);
}

TEST_F(TimetableDaysTest, ButtonsReachTheirHandlers) {
  LoadDay(2);
  sim_->ClickButton(按钮_清除);
  EXPECT_EQ(Cell(1, 1), "");
  sim_->ClickButton(按钮_保存);
  EXPECT_EQ(ReadStored(PlanFile(), DayBlockFirstRecord(2)).time, "");
  // Typed but not saved: the copy below takes its texts from the grid, not from the file.
  SetRow(1, "01:00:00", "", "", "");
  sim_->ClickButton(按钮_复制);
  EXPECT_EQ(sim_->Boxes().size(), 1u);
  LoadDay(3);
  // No click on the save button follows, since pasting saves by itself.
  sim_->ClickButton(按钮_粘贴);
  EXPECT_EQ(ReadStored(PlanFile(), DayBlockFirstRecord(3)).time, "01:00:00");
}

// A plan of 280 records (start-up accepts it) lacks rows 31 to 50 of weekday 6 and all of
// weekday 7: they load empty, and saving writes nothing outside the day's own block.
TEST_F(TimetableDaysTest, ShortPlanLoadsAndSavesOnlyTheRowsItHolds) {
  std::string image(DefaultPlanDatabase().begin(), DefaultPlanDatabase().end());
  // The file length and the count in the header must be changed together; otherwise the header
  // would still claim the records that were cut off.
  image.resize(kPlanDataStart + 280 * kPlanRecordSize);
  const int32_t count = 280;
  std::memcpy(&image[tvdb::kRecordCountOffset], &count, 4);
  OpenPlan(image);
  ASSERT_EQ(tvdb::GetRecordCount(), 280);

  LoadDay(7);
  for (int r = 1; r <= 50; ++r) ASSERT_EQ(Cell(r, 1), "") << r;
  // Weekday 7 starts at record 301, past the last one. The row has nowhere to go, so the save
  // drops it and the reload empties the cell again.
  SetRow(1, "07:00:00", "a.mp3", "1", "x");
  SaveDay();
  EXPECT_EQ(PlanFile(), image);
  EXPECT_EQ(Cell(1, 1), "");

  LoadDay(6);
  // Weekday 6 starts at record 251, so row 30 is record 280, the last in the file, and row 31
  // would be record 281.
  EXPECT_EQ(Cell(30, 1), ReadStored(image, 280).time);
  EXPECT_EQ(Cell(31, 1), "");
  SetRow(30, "23:59:59", "", "", "");
  SetRow(31, "23:59:58", "", "", "");
  SaveDay();
  std::string file = PlanFile();
  // An equal size shows that row 31 was dropped rather than appended as a new record.
  EXPECT_EQ(file.size(), image.size());
  EXPECT_EQ(ReadStored(file, 280).time, "23:59:59");
  // Compares the blocks before weekday 6, records 1 to 250. Records 251 to 279 belong to the day
  // just saved and are left out.
  for (int rec = 1; rec < 280; ++rec)
    if (rec < DayBlockFirstRecord(6)) {
      ASSERT_EQ(ReadStored(file, rec), ReadStored(image, rec));
    }
}

}  // namespace
}  // namespace tvapp
