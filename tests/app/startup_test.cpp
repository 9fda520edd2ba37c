// The start-up on the simulated backend: the single-instance guard, the settings restored,
// the plan opened and rebuilt, and the window it leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/autostart.h"
#include "platform/controls.h"
#include "platform/copy_lock.h"
#include "platform/endpoint.h"
#include "platform/skin.h"
#include "platform/value_store.h"
#include "platform/window.h"
#include "tests/app/startup_fixture.h"
#include "tests/dbengine/fork_child.h"

namespace tvapp::testing {
namespace {

using StartupTest = StartupFixture;

// Ends in a colon because the program appends the name of the open plan. With no plan selected
// this text alone is the title, so tests compare against it bare or with a name added.
const char kCaption[] = "Marlovex智能公共广播系统  当前打铃方案是:";
// Its line ends are CR LF pairs. The death test passes it through BoxLine, which turns each pair
// into <CR><LF>, the form PrintBoxes gives the text on standard error.
const char kDatabaseMessage[] =
    "数据库打开失败！\r\n\r\n 建议：\r\n  1、请重启本软件\r\n  2、查检本用户权限\r\n  "
    "3、重新安装本系统！";

class StartupDeathTest : public StartupFixture {
 protected:
  // A start on a backend of its own ends with the database message and exit code 0.
  void ExpectTheDatabaseEnd() {
    EXPECT_EXIT(
        {
          NewBackend();
          PrintBoxes();
          Start();
          std::exit(9);
        },
        ::testing::ExitedWithCode(0),
        BoxLine(std::string("box: ") + kDatabaseMessage +
                " # Marlovex智能公共广播系统 提示您... # 16"));
  }
};

TEST_F(StartupTest, FirstStartWithoutAConfigurationFile) {
  Start();
  // The exact bytes show that start-up stores only the cleared damage flag. The other settings
  // fall back to defaults without being written, so a missing key must stay readable as a default.
  EXPECT_EQ(tvplat::ReadFileBytes(ConfigFile()), "[是否出错]\r\nA=0");
  // The default is index 0, which shows "01": an item's text runs one ahead of its index.
  for (tvplat::UnitId box : {组合框2, 组合框3, 组合框4})
    EXPECT_EQ(tvplat::ComboGetItemText(box, tvplat::ComboBoxCurrentIndex(box)), "01");
  for (tvplat::UnitId box : {选择框1, 选择框2, 选择框3, 选择框_自动启动})
    EXPECT_FALSE(tvplat::CheckBoxChecked(box));
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框1), 0);
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框_皮肤), 0);
  EXPECT_EQ(sim_->XpStyle(), tvplat::kThemeNone);  // skin 0 switches the silver theme off
  EXPECT_EQ(sim_->Unit(高级表格1).backColour, 0xFFFFFFu);
  EXPECT_EQ(sim_->Unit(MainWindow).backColour, tvplat::kOwnBackColour);
  // The name comes from the plan list that SetUp wrote, whose only entry is 默认方案. No such file
  // existed before the start, so start-up created it from the built-in image.
  EXPECT_EQ(PlanPath, tvplat::GetRunDirectory() + "/打铃方案数据/默认方案.edb");
  EXPECT_EQ(tvplat::ReadFileBytes(PlanPath), PlanImage());
  EXPECT_EQ(tvdb::GetRecordCount(), 360);
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), std::string(kCaption) + "默认方案");
  EXPECT_EQ(BaseCaption, tvplat::WindowTitle(MainWindow));
  // The window's own handle is left in the value store, where the next start looks for a running
  // copy.
  EXPECT_EQ(tvplat::ReadRegistryInt(tvplat::kRootLocalMachine, "InstallCmd"),
            tvplat::GetUnitHandle(MainWindow));
  EXPECT_EQ(WeekdayNames(1), "星期日");
  EXPECT_EQ(WeekdayNames(7), "星期六");
  EXPECT_EQ(Volume, 100);
  EXPECT_FALSE(FileSystemInstance.Empty());
  EXPECT_TRUE(sim_->TrayShown());
  EXPECT_EQ(sim_->TrayTip(), "Tollvane系统");
  EXPECT_EQ(sim_->Tooltip(按钮_复制), "复制当前打铃设置");
  EXPECT_EQ(sim_->Tooltip(按钮_保存), "保存设置");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(sim_->WindowShown());
}

TEST_F(StartupTest, TodaysWeekdayIsShown) {
  sim_->SetNow({2024, 9, 4, 8, 0, 0});  // a Wednesday
  Start();
  EXPECT_EQ(ShownWeekday, 4);
  // Weekdays count from Sunday = 1, so Wednesday is 4. All seven buttons are looked at, because a
  // second checked button would be as wrong as a missing one.
  for (int d = 1; d <= 7; ++d)
    EXPECT_EQ(tvplat::HasButtonState(工具条1, d, tvplat::kButtonChecked), d == 4) << d;
}

TEST_F(StartupTest, StoredSettingsComeBackIntoTheControls) {
  PutPlanList("A\r\nB\r\nC");
  // The file stores list indexes, not the times shown: 7 selects "08", 29 selects "30", and 59
  // selects the last item, "00". Changing the order of the items would change the meaning of
  // stored settings.
  PutConfig("定时关机", "时", "7");
  PutConfig("定时关机", "分", "29");
  PutConfig("定时关机", "秒", "59");
  PutConfig("定时关机", "是否", "是");
  PutConfig("目录歌曲随机", "是否", "是");
  PutConfig("单曲播放循环", "是否", "否");
  // Counted from 0, so 1 picks B out of A, B and C.
  PutConfig("方案选中", "方案", "1");
  PutConfig("程序皮肤", "A", "4");
  PutConfig("自动启动", "A", "1");
  Start();
  EXPECT_EQ(tvplat::ComboGetItemText(组合框2, tvplat::ComboBoxCurrentIndex(组合框2)), "08");
  EXPECT_EQ(tvplat::ComboGetItemText(组合框3, tvplat::ComboBoxCurrentIndex(组合框3)), "30");
  EXPECT_EQ(tvplat::ComboGetItemText(组合框4, tvplat::ComboBoxCurrentIndex(组合框4)), "00");
  EXPECT_TRUE(tvplat::CheckBoxChecked(选择框3));
  EXPECT_FALSE(tvplat::UnitDisabled(组合框2));  // start-up sets the mark only
  EXPECT_TRUE(tvplat::CheckBoxChecked(选择框1));
  EXPECT_FALSE(tvplat::CheckBoxChecked(选择框2));
  EXPECT_TRUE(tvplat::CheckBoxChecked(选择框_自动启动));
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框_皮肤), 4);
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), std::string(kCaption) + "B");
  // Only the selected plan gets a file; the others in the list stay without one until something
  // opens them.
  EXPECT_TRUE(tvplat::FileExists(PlanFilePath("B")));
  EXPECT_FALSE(tvplat::FileExists(PlanFilePath("A")));
  EXPECT_TRUE(Boxes().empty());
}

// Stored values are clamped by the boxes and only the exact flag words count.
TEST_F(StartupTest, StoredValuesAreTakenByTheRulesOfTheBoxes) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    tvplat::UnitId unit;
    int index;  // for a combo box; for a check box 1 = checked
  } cases[] = {
      {"定时关机", "时", "23", 组合框2, 23},     {"定时关机", "时", "24", 组合框2, 23},
      {"定时关机", "分", " +5x", 组合框3, 5},    {"定时关机", "秒", "abc", 组合框4, 0},
      {"方案选中", "方案", "-1", 组合框1, 0},    {"方案选中", "方案", "9", 组合框1, 2},
      {"程序皮肤", "A", "9", 组合框_皮肤, 8},    {"自动启动", "A", "是", 选择框_自动启动, 0},
      {"目录歌曲随机", "是否", "1", 选择框1, 0}, {"单曲播放循环", "是否", "是 ", 选择框2, 0},
      {"定时关机", "是否", "否", 选择框3, 0},
  };
  // Numbers are read from the front of the text, so " +5x" gives 5 and "abc" gives 0; then the box
  // limits them, as 24 hours becomes index 23. Flags must equal 是 exactly: "1" and "是 " with its
  // trailing blank both leave the box unchecked.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.key + "=" + c.value);
    // Drops the key stored by the case before, so that each start sees a single setting. For the
    // first case there is no file yet, which remove accepts.
    std::filesystem::remove(Native(ConfigFile()));
    PutPlanList("A\r\nB\r\nC");
    PutConfig(c.section, c.key, c.value);
    Restart();
    if (sim_->Unit(c.unit).type == tvplat::UnitType::CheckBox) {
      EXPECT_EQ(tvplat::CheckBoxChecked(c.unit), c.index == 1);
    } else {
      EXPECT_EQ(tvplat::ComboBoxCurrentIndex(c.unit), c.index);
    }
  }
}

TEST_F(StartupTest, NoPlanSelectedOpensThePlanFileNamedJustEdb) {
  // A value of -5 leaves the box without a selection, whereas -1 selects the first item, as the
  // case table above shows. Both have to be kept apart when the index is restored.
  PutConfig("方案选中", "方案", "-5");
  Start();
  EXPECT_EQ(tvplat::ComboBoxCurrentIndex(组合框1), -1);
  EXPECT_EQ(PlanPath, tvplat::GetRunDirectory() + "/打铃方案数据/.edb");
  EXPECT_EQ(tvplat::ReadFileBytes(PlanPath), PlanImage());
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), kCaption);
}

TEST_F(StartupTest, EmptyPlanListOpensThePlanFileNamedJustEdb) {
  // Here the list file is missing altogether, so the box has no items and the plan name is again
  // empty.
  std::filesystem::remove(Native(PlanListPath()));
  Start();
  EXPECT_EQ(tvplat::ComboItemCount(组合框1), 0);
  EXPECT_TRUE(tvplat::FileExists(tvplat::GetRunDirectory() + "/打铃方案数据/.edb"));
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), kCaption);
}

TEST_F(StartupTest, SkinsAtStartUp) {
  // One row per stored skin: the theme handed to the backend, then the colours of the grid, of the
  // window with the controls that blend into it, and of the status bar.
  struct Case {
    const char* stored;
    int theme;
    uint32_t grid, window, bar;
  } cases[] = {
      {"", tvplat::kThemeNone, 0xFFFFFF, tvplat::kOwnBackColour, tvplat::kOwnBackColour},
      {"1", tvplat::kThemeBlue, 0xF8E1C2, 0xF4D5AA, 0xF2CF9F},
      {"9", tvplat::kThemeSilver, 0xF3E0E0, 0xF0D1B3, 0xFCC58E},  // the row of 8 again
      // Outside the table: the silver theme of start-up stays, the colours are still zero.
      {"-1", tvplat::kThemeSilver, 0, 0, 0},
      {"12", tvplat::kThemeSilver, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    PutConfig("程序皮肤", "A", c.stored);
    // Every row starts on a new backend, so theme and colours cannot be left over from the row
    // before. That matters for "-1", which expects the same silver theme as "9" above it but zero
    // colours.
    Restart();
    EXPECT_EQ(sim_->XpStyle(), c.theme);
    EXPECT_EQ(sim_->Unit(高级表格1).backColour, c.grid);
    for (tvplat::UnitId u : {MainWindow, 工具条1, 分组框2, 分组框3, 选择框_自动启动, 标签18,
                             选择框2, 选择框1, 选择框3, 标签2, 标签3, 标签4, 标签5})
      EXPECT_EQ(sim_->Unit(u).backColour, c.window) << u;
    EXPECT_EQ(sim_->Unit(状态条1).backColour, c.bar);
  }
}

// No copy runs: a stored handle is stale, whatever it names now. The last is this process's own
// window's number, which a start in a fresh pid namespace reads after the copy before it.
TEST_F(StartupDeathTest, AStoredHandleWithNoCopyRunningLetsTheStartProceed) {
  for (int offset : {0x100, 0}) {
    SCOPED_TRACE(offset);
    // The handle is made in the process that starts (a death test's child has a pid of its
    // own); a start that ended the program fails here, not the whole test program.
    auto store = [offset] {
      return tvplat::WriteRegistryValue(tvplat::kRootLocalMachine, "InstallCmd",
                                        tvplat::MakeUnitHandle(MainWindow) + offset);
    };
    ASSERT_EXIT(
        {
          PrintBoxes();
          if (store()) Restart();
          std::exit(sim_->WindowShown() ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
    ASSERT_TRUE(store());
    Restart();
    EXPECT_EQ(tvplat::ReadRegistryInt(tvplat::kRootLocalMachine, "InstallCmd"),
              tvplat::GetUnitHandle(MainWindow));
  }
}

// Another copy holds the lock: a start from another environment (no XDG_RUNTIME_DIR, as from
// cron or ssh) reports it and ends before it writes anything: configuration, value store,
// program folder. Once that copy is killed, the next start runs.
TEST_F(StartupDeathTest, ARunningCopyIsReportedUntilItEnds) {
  tvdb::fixture::ForkedChild running([](const tvdb::fixture::ForkedChild::Ready& ready) {
    ready(tvplat::TakeCopyLock() ? 1 : 0);
  });
  ASSERT_EQ(running.status(), 1);
  ASSERT_TRUE(tvplat::WriteRegistryValue(tvplat::kRootLocalMachine, "InstallCmd", 0x40001234));
  const std::string store = tvplat::ReadFileBytes(tvplat::SystemText(tvplat::ValueStorePath()));
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EXIT(
      {
        PrintBoxes();
        Start();
        std::exit(9);
      },
      ::testing::ExitedWithCode(0), BoxLine("box: Tollvane软件正在运行,请看任务栏! # 信息： # 0"));
  EXPECT_FALSE(std::filesystem::exists(Native(ConfigFile())));
  EXPECT_EQ(tvplat::ReadFileBytes(tvplat::SystemText(tvplat::ValueStorePath())), store);
  EXPECT_FALSE(std::filesystem::exists(Native(PlanFilePath("默认方案"))));

  ::kill(running.pid(), SIGKILL);
  running.Release();
  Start();
  EXPECT_TRUE(sim_->WindowShown());
  EXPECT_EQ(tvplat::ReadRegistryInt(tvplat::kRootLocalMachine, "InstallCmd"),
            tvplat::GetUnitHandle(MainWindow));
}

// 280 records pass; 279 end the start with the message and the flag, and the next start
// rebuilds the plan from the built-in one.
TEST_F(StartupDeathTest, RecordFloorAndTheDamageFlagAcrossTwoStarts) {
  const std::string plan = PlanFilePath("默认方案");
  ASSERT_TRUE(tvplat::WriteFileBytes(plan, PlanOfRecords(280)));
  Start();
  EXPECT_EQ(tvdb::GetRecordCount(), 280);
  EXPECT_EQ(Config("是否出错", "A"), "0");
  sim_->CloseWindow();

  ASSERT_TRUE(tvplat::WriteFileBytes(plan, PlanOfRecords(279)));
  ExpectTheDatabaseEnd();
  EXPECT_EQ(Config("是否出错", "A"), "1");
  EXPECT_EQ(tvplat::ReadFileBytes(plan), PlanOfRecords(279));  // left for the next start

  Restart();
  EXPECT_EQ(tvdb::GetRecordCount(), 360);
  EXPECT_EQ(tvplat::ReadFileBytes(plan), PlanImage());
  EXPECT_EQ(Config("是否出错", "A"), "0");
  EXPECT_TRUE(Boxes().empty());
}

// The replaced plan stays beside it, named after the start that replaced it, and never over an
// earlier copy of the same second.
TEST_F(StartupTest, TheDamageFlagReplacesAnIntactPlanTooAndKeepsIt) {
  const std::string plan = PlanFilePath("默认方案");
  const std::string kept = plan + ".damaged-20240904-080005";
  std::string edited = PlanImage();
  edited[kPlanDataStart + kTimeOffset] = '9';
  ASSERT_TRUE(tvplat::WriteFileBytes(plan, edited));
  ASSERT_TRUE(tvplat::WriteFileBytes(kept, "earlier"));
  PutConfig("是否出错", "A", "1");
  sim_->SetNow({2024, 9, 4, 8, 0, 5});
  Start();
  EXPECT_EQ(tvplat::ReadFileBytes(plan), PlanImage());
  EXPECT_EQ(Config("是否出错", "A"), "0");
  EXPECT_EQ(tvplat::ReadFileBytes(kept), "earlier");
  EXPECT_TRUE(tvplat::ReadFileBytes(kept + "-2") == edited);
}

// A plan whose field table is not the plan record's (here one field of the built-in plan's
// table changed) is a plan that failed to open: the message, the flag, and at the next start
// the built-in plan, the old file kept beside it.
TEST_F(StartupDeathTest, APlanWhoseFieldsAreNotThePlanRecordsFailsToOpen) {
  auto descriptor = [](int field, int at) {
    return tvdb::kDescriptorsOffset + field * tvdb::kDescriptorSize + at;
  };
  const struct {
    const char* what;
    int offset;
    int32_t value;  // little-endian, 4 bytes
  } cases[] = {
      {"four fields", tvdb::kFieldCountOffset, 4},
      {"时间 an integer", descriptor(1, tvdb::kDescTypeOffset), tvdb::IntField},
      {"持续秒 narrower", descriptor(3, tvdb::kDescWidthOffset), 20},
      {"音乐 renamed", descriptor(2, 0), 0x0000FAC7},  // "曲" and its NUL, in GBK
  };
  const std::string plan = PlanFilePath("默认方案");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = PlanImage();
    for (int i = 0; i < 4; ++i)
      bytes[c.offset + i] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
    ASSERT_TRUE(tvplat::WriteFileBytes(plan, bytes));
    PutConfig("是否出错", "A", "0");
    ExpectTheDatabaseEnd();
    EXPECT_EQ(Config("是否出错", "A"), "1");
  }
  const std::string damaged = tvplat::ReadFileBytes(plan);
  sim_->SetNow({2024, 9, 4, 8, 0, 5});
  Start();
  EXPECT_EQ(tvdb::GetRecordCount(), 360);
  EXPECT_EQ(tvplat::ReadFileBytes(plan), PlanImage());
  EXPECT_TRUE(tvplat::ReadFileBytes(plan + ".damaged-20240904-080005") == damaged);
}

// A '\\' in the program folder's own name is a character of that name: the plan list, the plan,
// the autostart entry and the restart script all lie in that one folder.
TEST_F(StartupDeathTest, AProgramFolderWithABackslashInItsName) {
  const std::string folder = roots_.Folder() + "/school\\bells";  // native
  const std::string plans = folder + "/" + tvplat::Utf8FromSystem("打铃方案数据");
  std::filesystem::create_directories(plans);
  std::ofstream(plans + "/edb.ini", std::ios::binary) << "默认方案\r\n第二方案";
  std::ofstream(folder + "/tollvane") << "#!/bin/sh\necho started >>starts\n";
  ::chmod((folder + "/tollvane").c_str(), 0700);
  sim_->SetRunDirectory(folder);
  tvplat::RuntimeStart();
  // A start that ended the program fails here, not the whole test program.
  ASSERT_EXIT(
      {
        PrintBoxes();
        Start();
        std::exit(sim_->WindowShown() ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
  Start();
  EXPECT_EQ(tvplat::WindowTitle(MainWindow), std::string(kCaption) + "默认方案");
  EXPECT_EQ(tvdb::GetRecordCount(), 360);
  EXPECT_TRUE(std::filesystem::exists(plans + "/" + tvplat::Utf8FromSystem("默认方案.edb")));
  EXPECT_FALSE(std::filesystem::exists(roots_.Folder() + "/school"));

  sim_->ClickCheckBox(选择框_自动启动);
  std::ifstream entry(tvplat::AutoRunEntryPath(kAutoRunName));
  const std::string text((std::istreambuf_iterator<char>(entry)), {});
  EXPECT_NE(text.find("\nExec=" + tvplat::DesktopExecValue(folder + "/tollvane") + "\n"),
            std::string::npos);

  EXPECT_EXIT(
      {
        sim_->ChooseComboItem(组合框1, 1);
        std::exit(9);
      },
      ::testing::ExitedWithCode(0), "");
  for (int i = 0; i < 200 && !std::filesystem::exists(folder + "/starts"); ++i) ::usleep(20000);
  EXPECT_TRUE(std::filesystem::exists(folder + "/starts"));
  for (int i = 0; i < 200 && std::filesystem::exists(folder + "/1.bat"); ++i) ::usleep(20000);
  EXPECT_FALSE(std::filesystem::exists(folder + "/1.bat"));
}

TEST_F(StartupDeathTest, AMissingPlanFolderEndsEveryStartWithTheDatabaseMessage) {
  std::filesystem::remove_all(Native(PlanFolder()));
  EXPECT_EXIT(
      {
        Start();
        std::exit(9);
      },
      ::testing::ExitedWithCode(0), "");
  // The configuration file lies outside the plan folder, so the flag can be stored even when the
  // folder is gone.
  EXPECT_EQ(Config("是否出错", "A"), "1");
  EXPECT_FALSE(std::filesystem::exists(Native(PlanFolder())));  // never created
}

}  // namespace
}  // namespace tvapp::testing
