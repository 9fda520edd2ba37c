/*
 * Carries the settings page's controls into the configuration file and, for skins, back out of it.
 * The handlers read the control's state when they run, so none takes an argument. OnSkinChosen
 * stores the list index and ApplySkin reads it from the file again, so the painting depends on the
 * stored number and not on the combo box. SkinColours keeps the three colours last taken from the
 * table.
 */
#include "app/settings.h"

#include "app/program_variables.h"
#include "platform/autostart.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/skin.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {

constexpr uint32_t kOwn = tvplat::kOwnBackColour;

// The row index is the number stored under 程序皮肤, so moving a row changes what stored numbers
// select. Colours have blue in the high byte: 0xF8E1C2 is blue 0xF8, green 0xE1, red 0xC2, a light
// blue.
const Skin SkinTable[kSkinCount] = {
    {{0xFFFFFF, kOwn, kOwn}, 0},          // 系统风格
    {{0xF8E1C2, 0xF4D5AA, 0xF2CF9F}, 1},  // 蓝色格调
    {{0x81D1E1, 0x78CBDD, 0x64BCD3}, 2},  // 橘色风格
    {{0xF6F6F6, 0xF0F0F0, 0xE3E3E3}, 3},  // 银前景色
    {{0x0DEAD5, 0x05DBF9, 0x0CA1F7}, 3},  // 彩虹出轴
    {{0xD2C60E, 0xE1B73F, 0xECAC60}, 3},  // 孔雀开屏
    {{0xFFDED4, 0xE9BEB6, 0xDFB0A9}, 3},  // 溥雾浓云
    {{0x00C9FF, 0x009FFF, 0x007AFF}, 3},  // 熊熊火焰
    {{0xF3E0E0, 0xF0D1B3, 0xFCC58E}, 3},  // 雨后初晴
    {{0xF3E0E0, 0xF0D1B3, 0xFCC58E}, 3},  // not listed
};

// Setting and cancelling both go by this name; after a change, cancelling would ask for a
// different entry than the one set before.
const char* const kAutoRunName = "Tollvane系统V8.8";

namespace {

// The units that take colour 2, in the order they are painted.
const tvplat::UnitId kWindowColourUnits[] = {MainWindow, 工具条1, 分组框2, 分组框3, 选择框_自动启动,
                                             标签18,     选择框2, 选择框1, 选择框3, 标签2,
                                             标签3,      标签4,   标签5};

// The three time boxes in the order that disabling them follows.
const tvplat::UnitId kTimeBoxes[] = {组合框2, 组合框4, 组合框3};

// Stores the words 是 or 否, not 1 or 0 as the 自动启动 key does, so a reader has to compare with them.
void StoreFlag(tvplat::UnitId box, const char* section) {
  tvplat::WriteIniText(ConfigPath, section, "是否", tvplat::CheckBoxChecked(box) ? "是" : "否");
}

void SetTimeBoxesDisabled(bool disabled) {
  for (tvplat::UnitId box : kTimeBoxes) tvplat::SetUnitDisabled(box, disabled);
}

}  // namespace

void BindSettingsHandlers() {
  using tvplat::BindHandler;
  using tvplat::EventArgs;
  BindHandler("OnAutoStartToggled", [](const EventArgs&) { OnAutoStartToggled(); });
  BindHandler("OnSkinChosen", [](const EventArgs&) { OnSkinChosen(); });
  BindHandler("OnShutdownToggled", [](const EventArgs&) { OnShutdownToggled(); });
  BindHandler("SaveShutdownTime", [](const EventArgs&) { SaveShutdownTime(); });
  BindHandler("OnLoopSingleToggled", [](const EventArgs&) { OnLoopSingleToggled(); });
  BindHandler("OnRandomFolderToggled", [](const EventArgs&) { OnRandomFolderToggled(); });
}

void OnAutoStartToggled() {
  if (tvplat::CheckBoxChecked(选择框_自动启动)) {
    const std::string path = tvplat::GetRunDirectory() + "/" + tvplat::GetExeFileName();
    if (tvplat::SetAutoRun(kAutoRunName, path, 0)) {
      // Written only once the entry has been set; after a failure the file keeps its previous
      // value. Cancelling follows the same rule with 0.
      tvplat::WriteIniText(ConfigPath, "自动启动", "A", "1");
      tvplat::ShowMessageBox("开机启动成功", tvplat::kBoxOk);
    } else {
      tvplat::ShowMessageBox("开机启动失败", tvplat::kBoxOk);
    }
  } else if (tvplat::CancelAutoRun(kAutoRunName)) {
    tvplat::WriteIniText(ConfigPath, "自动启动", "A", "0");
    tvplat::ShowMessageBox("开机启动已取消", tvplat::kBoxOk);
  } else {
    tvplat::ShowMessageBox("开机启动未取消", tvplat::kBoxOk);
  }
}

void OnSkinChosen() {
  // Has to come before ApplySkin, which would otherwise paint the skin stored earlier.
  tvplat::WriteIniText(ConfigPath, "程序皮肤", "A",
                       tvplat::ToText(tvplat::ComboBoxCurrentIndex(组合框_皮肤)));
  ApplySkin();
}

void ApplySkin() {
  const int k = tvplat::ToInteger(tvplat::ReadIniText(ConfigPath, "程序皮肤", "A"));
  // A stored number outside 0 to 9, such as 12, leaves SkinColours and the theme alone, and the
  // painting below repeats the colours already held.
  if (k >= 0 && k < kSkinCount) {
    // SkinColours counts from 1, the table's colours from 0: skin 1 puts 0xF8E1C2 in
    // SkinColours(1), 0xF4D5AA in (2) and 0xF2CF9F in (3).
    for (int i = 0; i < 3; ++i) SkinColours(i + 1) = static_cast<int>(SkinTable[k].colours[i]);
    tvplat::SetXpStyle(SkinTable[k].theme);
  }
  tvplat::SetBackColour(高级表格1, static_cast<uint32_t>(SkinColours(1)));
  for (tvplat::UnitId unit : kWindowColourUnits)
    tvplat::SetBackColour(unit, static_cast<uint32_t>(SkinColours(2)));
  tvplat::SetBackColour(状态条1, static_cast<uint32_t>(SkinColours(3)));
}

// Disables the time boxes while the switch is on, so the time is chosen with it off. Switching off
// stores the flag before the boxes open again.
void OnShutdownToggled() {
  if (tvplat::CheckBoxChecked(选择框3)) {
    SetTimeBoxesDisabled(true);
    StoreFlag(选择框3, "定时关机");
  } else {
    StoreFlag(选择框3, "定时关机");
    SetTimeBoxesDisabled(false);
  }
}

void SaveShutdownTime() {
  // Each key is tied to its box here: 组合框3 holds the minutes and 组合框4 the seconds, unlike the
  // order in kTimeBoxes. What is stored is the position in the list, not the text shown, and all
  // three are written on each call.
  const std::pair<const char*, tvplat::UnitId> keys[] = {
      {"时", 组合框2}, {"分", 组合框3}, {"秒", 组合框4}};
  for (const auto& [key, box] : keys)
    tvplat::WriteIniText(ConfigPath, "定时关机", key,
                         tvplat::ToText(tvplat::ComboBoxCurrentIndex(box)));
}

void OnLoopSingleToggled() {
  StoreFlag(选择框2, "单曲播放循环");
}

void OnRandomFolderToggled() {
  StoreFlag(选择框1, "目录歌曲随机");
}

}  // namespace tvapp
