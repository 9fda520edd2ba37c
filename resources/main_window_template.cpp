/*
 * Describes the main window as data: one UnitSpec per unit, with its parent, place, caption,
 * contents and events. Build fills a vector indexed by the MainWindowUnit enumerators, so a unit's
 * id is its position and parents are given by id. Events carry handler names as text, so the
 * compiler does not catch a misspelt or renamed handler. Unit makes the common part of an entry;
 * toolbar buttons, list items and status parts are added to it afterwards. MainWindowTemplate
 * builds the template once and shares it.
 */
#include "resources/main_window_template.h"

#include <cstdio>

namespace tvapp {
namespace {

using tvplat::EventKind;
using tvplat::StatusPartSpec;
using tvplat::ToolButtonKind;
using tvplat::ToolButtonSpec;
using tvplat::UnitSpec;
using tvplat::UnitType;

// "01" ... "n-1", then "00".
std::vector<std::string> TwoDigitItems(int n) {
  // Zero comes last, so a list position is not its value: with n = 24, position 0 holds "01",
  // position 22 holds "23" and position 23 holds "00".
  std::vector<std::string> items;
  char buf[8];
  for (int i = 1; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02d", i);
    items.push_back(buf);
  }
  items.push_back("00");
  return items;
}

// The rect is left, top, width, height: 按钮_清除 at 1 with width 63 meets 按钮_复制 at 64. The page is a
// tab page for a direct child of 选择夹1 and -1 for the other units.
UnitSpec Unit(UnitType type, const char* name, tvplat::UnitId parent, int page, tvplat::Rect rect,
              bool shown, const char* caption, std::vector<tvplat::EventBinding> events = {}) {
  UnitSpec u;
  u.type = type;
  u.name = name;
  u.parent = parent;
  u.page = page;
  u.rect = rect;
  u.shown = shown;
  u.caption = caption;
  u.events = std::move(events);
  return u;
}

tvplat::WindowTemplate Build() {
  using T = UnitType;
  using E = EventKind;
  const tvplat::Rect none{0, 0, 0, 0};
  // Each enumerator before kMainWindowUnitCount needs an assignment below; one left out would stay
  // a default UnitSpec with no error here.
  std::vector<UnitSpec> u(kMainWindowUnitCount);

  u[MainWindow] = Unit(T::Window, "MainWindow", tvplat::kNoUnit, -1, {50, 50, 650, 688}, true,
                       "Tollvane系统V99PC",
                       {{E::WindowCreated, "OnMainWindowCreated"},
                        {E::WindowResized, "OnMainWindowResized"},
                        {E::WindowDestroying, "OnMainWindowDestroying"},
                        {E::TrayIconEvent, "OnTrayIconEvent"}});

  u[工具条1] = Unit(T::ToolBar, "工具条1", MainWindow, -1, {0, 0, 644, 55}, true, "",
                    {{E::ToolBarButtonClicked, "OnToolBarButtonClicked"}});
  const char* weekdays[] = {"星期日", " 星期一 ", "星期二", "星期三", "星期四", "星期五", "星期六"};
  // Separators take positions too. This one is 0, which puts the weekdays at 1 to 7, equal to
  // their weekday numbers, and 方案设置, 隐藏 and 联系 at 9, 11 and 13. kSettingsButton, kHideButton and
  // kContactButton repeat those positions, so a button added or removed here must be matched
  // there.
  u[工具条1].tools.push_back({ToolButtonKind::Separator, "", 0, ""});
  for (const char* d : weekdays)
    u[工具条1].tools.push_back({ToolButtonKind::CheckGroup, d, 1, "weekday"});
  u[工具条1].tools.push_back({ToolButtonKind::Separator, "", 0, ""});
  u[工具条1].tools.push_back({ToolButtonKind::CheckGroup, "方案设置", 2, "settings"});
  u[工具条1].tools.push_back({ToolButtonKind::Separator, "", 0, ""});
  u[工具条1].tools.push_back({ToolButtonKind::Plain, "隐藏", 0, "hide"});
  u[工具条1].tools.push_back({ToolButtonKind::Separator, "", 0, ""});
  u[工具条1].tools.push_back({ToolButtonKind::Plain, "联系", 0, "contact"});

  u[标签1] = Unit(T::Label, "标签1", MainWindow, -1, {8, 8, 0, 0}, true, "",
                  {{E::LabelNotify, "OnLabelNotify"}});
  u[选择夹1] = Unit(T::Tab, "选择夹1", MainWindow, -1, {0, 56, 640, 536}, true, "");
  // Covers TimetablePage (0) and SettingsPage (1); a further page needs a higher count.
  u[选择夹1].pageCount = 2;

  u[高级表格1] = Unit(T::EGrid, "高级表格1", 选择夹1, TimetablePage, {16, 24, 440, 312}, true, "",
                      {{E::GridCursorChanged, "OnGridCursorChanged"},
                       {E::GridEditBegun, "OnGridEditBegun"},
                       {E::GridEditEnded, "OnGridEditEnded"},
                       {E::GridListItemChosen, "OnGridListItemChosen"}});
  u[媒体播放1] =
      Unit(T::MediaPlay, "媒体播放1", 选择夹1, TimetablePage, {232, 376, 48, 40}, false, "");
  // A timer has no place on the window, hence the empty rect. No period is given here either.
  u[时钟4] = Unit(T::Timer, "时钟4", 选择夹1, TimetablePage, none, false, "",
                  {{E::TimerElapsed, "OnCountdownTick"}});
  u[时钟6] = Unit(T::Timer, "时钟6", 选择夹1, TimetablePage, none, false, "",
                  {{E::TimerElapsed, "OnFolderStartTick"}});
  u[时钟7] = Unit(T::Timer, "时钟7", 选择夹1, TimetablePage, none, false, "",
                  {{E::TimerElapsed, "OnFolderWatchTick"}});
  u[时钟13] = Unit(T::Timer, "时钟13", 选择夹1, TimetablePage, none, false, "",
                   {{E::TimerElapsed, "OnMarqueeTick"}});

  // The settings units hang below this box and pass page -1, so this entry alone ties them to
  // SettingsPage.
  u[分组框2] =
      Unit(T::GroupBox, "分组框2", 选择夹1, SettingsPage, {31, 8, 576, 496}, true, " 系 统 设 置 ");
  u[选择框_自动启动] = Unit(T::CheckBox, "选择框_自动启动", 分组框2, -1, {32, 29, 120, 24}, true,
                            "本软件随系统启动", {{E::CheckBoxClicked, "OnAutoStartToggled"}});
  u[标签18] = Unit(T::Label, "标签18", 分组框2, -1, {392, 32, 50, 20}, true, "皮肤风格");
  u[组合框_皮肤] = Unit(T::ComboBox, "组合框_皮肤", 分组框2, -1, {450, 32, 112, 20}, true, "",
                        {{E::ComboBoxSelChanged, "OnSkinChosen"}});
  u[组合框_皮肤].items = {"系统风格", "蓝色格调", "橘色风格", "银前景色", "彩虹出轴",
                          "孔雀开屏", "溥雾浓云", "熊熊火焰", "雨后初晴"};
  u[标签2] = Unit(T::Label, "标签2", 分组框2, -1, {393, 76, 56, 24}, true, "方案选择");
  // The list has no items here: ReloadPlanList runs when it drops down and OnPlanChosen when it
  // closes. A close can come with the old item still chosen.
  u[组合框1] =
      Unit(T::ComboBox, "组合框1", 分组框2, -1, {450, 77, 112, 20}, true, "",
           {{E::ComboBoxCloseUp, "OnPlanChosen"}, {E::ComboBoxDropDown, "ReloadPlanList"}});
  u[按钮6] = Unit(T::Button, "按钮6", 分组框2, -1, {382, 126, 63, 23}, true, "新建方案",
                  {{E::ButtonClicked, "CreatePlan"}});
  u[编辑框3] = Unit(T::EditBox, "编辑框3", 分组框2, -1, {451, 125, 109, 24}, true, "");
  u[编辑框4] = Unit(T::EditBox, "编辑框4", 分组框2, -1, {30, 380, 392, 112}, false, "");
  // Unit has no argument for this and its result replaces the whole entry, so extras like this
  // must follow the Unit call.
  u[编辑框4].multiLine = true;

  u[分组框3] =
      Unit(T::GroupBox, "分组框3", 分组框2, -1, {22, 62, 282, 98}, true, "定时关机时间点设置");
  u[选择框3] = Unit(T::CheckBox, "选择框3", 分组框3, -1, {10, 12, 36, 78}, true, "开启定时关机",
                    {{E::CheckBoxClicked, "OnShutdownToggled"}});
  u[标签3] = Unit(T::Label, "标签3", 分组框3, -1, {66, 20, 16, 16}, true, "时");
  // The hour box stores the time as the other two do, so a changed hour is not lost.
  u[组合框2] = Unit(T::ComboBox, "组合框2", 分组框3, -1, {52, 42, 56, 20}, true, "",
                    {{E::ComboBoxCloseUp, "SaveShutdownTime"}});
  u[组合框2].items = TwoDigitItems(24);
  u[标签4] = Unit(T::Label, "标签4", 分组框3, -1, {147, 17, 16, 24}, true, "分");
  u[组合框3] = Unit(T::ComboBox, "组合框3", 分组框3, -1, {130, 42, 56, 20}, true, "",
                    {{E::ComboBoxCloseUp, "SaveShutdownTime"}});
  u[组合框3].items = TwoDigitItems(60);
  u[标签5] = Unit(T::Label, "标签5", 分组框3, -1, {225, 20, 16, 22}, true, "秒");
  u[组合框4] = Unit(T::ComboBox, "组合框4", 分组框3, -1, {205, 41, 56, 20}, true, "",
                    {{E::ComboBoxCloseUp, "SaveShutdownTime"}});
  u[组合框4].items = TwoDigitItems(60);

  u[按钮_清除] = Unit(T::Button, "按钮_清除", MainWindow, -1, {1, 591, 63, 24}, true, "清除所有",
                      {{E::ButtonClicked, "ClearDay"}});
  u[按钮_复制] = Unit(T::Button, "按钮_复制", MainWindow, -1, {64, 591, 63, 24}, true, "复制星期",
                      {{E::ButtonClicked, "CopyDay"}});
  u[按钮_粘贴] = Unit(T::Button, "按钮_粘贴", MainWindow, -1, {127, 591, 63, 24}, true, "粘贴星期",
                      {{E::ButtonClicked, "PasteDay"}});
  u[透明标签8] = Unit(T::TransLabel, "透明标签8", MainWindow, -1, {193, 594, 95, 16}, true,
                      "每次修改都要保存");
  u[按钮_保存] = Unit(T::Button, "按钮_保存", MainWindow, -1, {290, 589, 53, 24}, true, "保存",
                      {{E::ButtonClicked, "SaveDay"}});
  u[按钮8] = Unit(T::Button, "按钮8", MainWindow, -1, {343, 589, 96, 24}, true, "目录歌曲下一首",
                  {{E::ButtonClicked, "NextFolderSong"}});
  u[按钮7] = Unit(T::Button, "按钮7", MainWindow, -1, {438, 589, 107, 24}, true, "选中路径歌曲试听",
                  {{E::ButtonClicked, "TryListenCell"}});
  // The caption says running from the first moment, so start-up has to bring the scheduler into
  // that state for it to hold.
  u[按钮_运行] = Unit(T::Button, "按钮_运行", MainWindow, -1, {545, 589, 97, 24}, true, "运行中...",
                      {{E::ButtonClicked, "ToggleRunning"}});

  u[状态条1] = Unit(T::StatusBar, "状态条1", MainWindow, -1, {0, 608, 594, 20}, true, "");
  // The parts 5 wide separate the others but count as positions: counted from 0, " 已运行" is part 2
  // and "当前时间" is part 6. The widths add up to 570 of the bar's 594.
  u[状态条1].parts = {{10, false, ""},  {5, true, ""},   {55, false, " 已运行"},  {5, true, ""},
                      {300, false, ""}, {5, true, ""},   {55, false, "当前时间"}, {5, true, ""},
                      {30, false, ""},  {100, false, ""}};

  u[透明标签9] = Unit(T::TransLabel, "透明标签9", MainWindow, -1, {4, 615, 349, 24}, true, "");
  u[选择框2] = Unit(T::CheckBox, "选择框2", MainWindow, -1, {369, 619, 128, 16}, true,
                    "单首歌曲循环播放", {{E::CheckBoxClicked, "OnLoopSingleToggled"}});
  u[选择框1] = Unit(T::CheckBox, "选择框1", MainWindow, -1, {519, 618, 121, 17}, true,
                    "目录歌曲随机播放", {{E::CheckBoxClicked, "OnRandomFolderToggled"}});
  // A child of the window and not of the tab, unlike the other four timers.
  u[时钟1] = Unit(T::Timer, "时钟1", MainWindow, -1, none, false, "",
                  {{E::TimerElapsed, "OnSchedulerTick"}});
  u[通用对话框1] = Unit(T::CommonDlg, "通用对话框1", MainWindow, -1, none, false, "");
  // A description and its patterns, split by the bar; the semicolons separate patterns within this
  // one entry.
  u[通用对话框1].filter = "音乐文件*.mp3;*.wav;*mid|*.mp3;*.wav;*mid";

  return tvplat::WindowTemplate{std::move(u)};
}

}  // namespace

const tvplat::WindowTemplate& MainWindowTemplate() {
  static const tvplat::WindowTemplate tpl = Build();
  return tpl;
}

}  // namespace tvapp
