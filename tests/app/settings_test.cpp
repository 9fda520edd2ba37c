// The settings handlers on the simulated backend, after a real start-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/autostart.h"
#include "platform/controls.h"
#include "platform/skin.h"
#include "platform/window.h"
#include "tests/app/startup_fixture.h"

namespace tvapp::testing {
namespace {

using SettingsTest = StartupFixture;

// Gives an empty text when no box has been shown, so a missing message fails the comparison
// instead of calling back() on an empty vector.
std::string LastBox(const std::vector<tvplat::sim::BoxCall>& boxes) {
  return boxes.empty() ? std::string() : boxes.back().text;
}

TEST_F(SettingsTest, AutoStartEntryFollowsTheCheckBox) {
  Start();
  const std::string entry = tvplat::AutoRunEntryPath(kAutoRunName);
  sim_->ClickCheckBox(选择框_自动启动);
  EXPECT_EQ(LastBox(Boxes()), "开机启动成功");
  EXPECT_EQ(Boxes().back().title, "信息：");
  EXPECT_EQ(Config("自动启动", "A"), "1");
  std::ifstream in(entry);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The quotes around the path are part of the expected entry, so a program folder with spaces in
  // its name still reads as one command.
  EXPECT_NE(text.find("Exec=\"" + roots_.ProgramFolder() + "/tollvane\""), std::string::npos);

  sim_->ClickCheckBox(选择框_自动启动);
  EXPECT_EQ(LastBox(Boxes()), "开机启动已取消");
  EXPECT_EQ(Config("自动启动", "A"), "0");
  EXPECT_FALSE(std::filesystem::exists(entry));

  // Nothing left to cancel: the failure message, the stored flag as it was.
  sim_->ClickCheckBox(选择框_自动启动);
  // The click above registered the entry again. Deleting the file directly leaves the box checked
  // and the flag at "1", so the next click tries to cancel an entry that is gone.
  std::filesystem::remove(entry);
  sim_->ClickCheckBox(选择框_自动启动);
  EXPECT_EQ(LastBox(Boxes()), "开机启动未取消");
  EXPECT_EQ(Config("自动启动", "A"), "1");
  EXPECT_FALSE(tvplat::CheckBoxChecked(选择框_自动启动));
}

TEST_F(SettingsTest, AFailedRegistrationLeavesTheBoxCheckedAndTheFlagUnchanged) {
  Start();
  // The autostart folder cannot be made: a file stands where it belongs.
  std::ofstream(roots_.Folder() + "/config/autostart") << "";
  sim_->ClickCheckBox(选择框_自动启动);
  EXPECT_EQ(LastBox(Boxes()), "开机启动失败");
  // After a failure the box and the stored flag disagree: the box keeps the state the click gave
  // it, while the flag was never written and reads as empty.
  EXPECT_TRUE(tvplat::CheckBoxChecked(选择框_自动启动));
  EXPECT_EQ(Config("自动启动", "A"), "");
}

TEST_F(SettingsTest, ChosenSkinIsStoredAndApplied) {
  Start();
  sim_->ChooseComboItem(组合框_皮肤, 1);
  EXPECT_EQ(Config("程序皮肤", "A"), "1");
  EXPECT_EQ(sim_->XpStyle(), tvplat::kThemeBlue);
  EXPECT_EQ(sim_->Unit(高级表格1).backColour, 0xF8E1C2u);
  EXPECT_EQ(sim_->Unit(选择框3).backColour, 0xF4D5AAu);
  EXPECT_EQ(sim_->Unit(状态条1).backColour, 0xF2CF9Fu);
  // Going back to item 0 has to undo the colours as well as the theme, hence the check on the
  // status bar's background.
  sim_->ChooseComboItem(组合框_皮肤, 0);
  EXPECT_EQ(sim_->XpStyle(), tvplat::kThemeNone);
  EXPECT_EQ(sim_->Unit(状态条1).backColour, tvplat::kOwnBackColour);
}

TEST_F(SettingsTest, ShutdownSwitchGreysTheTimeBoxesAndStoresItsWord) {
  Start();
  sim_->ClickCheckBox(选择框3);
  EXPECT_EQ(Config("定时关机", "是否"), "是");
  // The time boxes are locked while the switch is on; the second click unlocks them.
  for (tvplat::UnitId box : {组合框2, 组合框3, 组合框4}) EXPECT_TRUE(tvplat::UnitDisabled(box));
  sim_->ClickCheckBox(选择框3);
  EXPECT_EQ(Config("定时关机", "是否"), "否");
  for (tvplat::UnitId box : {组合框2, 组合框3, 组合框4}) EXPECT_FALSE(tvplat::UnitDisabled(box));
  EXPECT_EQ(Config("定时关机", "时"), "");  // the time is not stored by the switch
}

TEST_F(SettingsTest, ShutdownTimeIsStoredAtEveryCloseUpOfItsBoxes) {
  Start();
  struct Case {
    int hour, minute, second;  // item indexes
    tvplat::UnitId closed;
    const char *h, *m, *s;
  } cases[] = {
      {7, 29, 59, 组合框3, "7", "29", "59"},    // 08:30:00
      {23, 59, 59, 组合框4, "23", "59", "59"},  // midnight
      {0, 0, 0, 组合框2, "0", "0", "0"},        // the hour box stores as well
  };
  // What is stored are item indexes, not clock values. The lists start at 1, so indexes 7, 29, 59
  // mean 08:30:00 and 0, 0, 0 mean 01:01:01.
  for (const Case& c : cases) {
    tvplat::SetComboBoxCurrentIndex(组合框2, c.hour);
    tvplat::SetComboBoxCurrentIndex(组合框3, c.minute);
    tvplat::SetComboBoxCurrentIndex(组合框4, c.second);
    // All three boxes are set beforehand because closing any one of them stores all three indexes.
    sim_->ChooseComboItem(c.closed, -1);  // closed without a choice
    EXPECT_EQ(Config("定时关机", "时"), c.h);
    EXPECT_EQ(Config("定时关机", "分"), c.m);
    EXPECT_EQ(Config("定时关机", "秒"), c.s);
  }
}

TEST_F(SettingsTest, PlaybackFlagsStoreTheirWords) {
  Start();
  sim_->ClickCheckBox(选择框2);
  sim_->ClickCheckBox(选择框1);
  EXPECT_EQ(Config("单曲播放循环", "是否"), "是");
  EXPECT_EQ(Config("目录歌曲随机", "是否"), "是");
  // Switching one flag off must leave the other's stored word alone.
  sim_->ClickCheckBox(选择框1);
  EXPECT_EQ(Config("目录歌曲随机", "是否"), "否");
  EXPECT_EQ(Config("单曲播放循环", "是否"), "是");
}

}  // namespace
}  // namespace tvapp::testing
