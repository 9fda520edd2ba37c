#include "app/main_window.h"

#include <cstdio>
#include <cstring>

#include "app/plans.h"
#include "app/program_entry.h"
#include "app/program_variables.h"
#include "app/scheduler.h"
#include "app/settings.h"
#include "app/timetable_days.h"
#include "dbengine/commands.h"
#include "dbengine/database_list.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/copy_lock.h"
#include "platform/file_aside.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/skin.h"
#include "platform/text.h"
#include "platform/tooltip.h"
#include "platform/tray.h"
#include "platform/value_store.h"
#include "platform/window.h"
#include "resources/default_plan.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

void ToggleWindowVisible() {
  tvplat::SetUnitVisible(MainWindow, !tvplat::UnitVisible(MainWindow));
}

}  // namespace

void BindMainWindowHandlers() {
  using tvplat::BindHandler;
  using tvplat::EventArgs;
  BindHandler("OnMainWindowCreated", [](const EventArgs&) { OnMainWindowCreated(); });
  BindHandler("OnMainWindowResized", [](const EventArgs&) { OnMainWindowResized(); });
  BindHandler("OnMainWindowDestroying", [](const EventArgs&) { OnMainWindowDestroying(); });
  BindHandler("OnTrayIconEvent", [](const EventArgs& e) { OnTrayIconEvent(e.a); });
  BindHandler("OnLabelNotify", [](const EventArgs& e) { OnLabelNotify(e.a, e.b); });
}

namespace {

const char* const kConfigFile = "C:\\daling.ini";
const char* const kCaptionBase = "Marlovex智能公共广播系统";
const char* const kPlanCaption = "  当前打铃方案是:";
// Fewest records a plan database may have: with 279 the plan counts as not opened, with 280 it is
// accepted.
constexpr int kPlanRecordFloor = 280;

// Compares with the exact word that means on, because the keys differ: some store "是", others "1".
bool FlagSet(const char* section, const char* key, const char* word) {
  return tvplat::ReadIniText(ConfigPath, section, key) == word;
}

int StoredIndex(const char* section, const char* key) {
  return tvplat::ToInteger(tvplat::ReadIniText(ConfigPath, section, key));
}

// Steps 9 to 11: the settings read before a missing configuration file is created.
void RestoreShutdownPlaybackAndPlan() {
  tvplat::SetComboBoxCurrentIndex(组合框2, StoredIndex("定时关机", "时"));
  tvplat::SetComboBoxCurrentIndex(组合框3, StoredIndex("定时关机", "分"));
  tvplat::SetComboBoxCurrentIndex(组合框4, StoredIndex("定时关机", "秒"));
  tvplat::SetCheckBoxChecked(选择框3, FlagSet("定时关机", "是否", "是"));
  tvplat::SetCheckBoxChecked(选择框1, FlagSet("目录歌曲随机", "是否", "是"));
  tvplat::SetCheckBoxChecked(选择框2, FlagSet("单曲播放循环", "是否", "是"));
  const int plan = StoredIndex("方案选中", "方案");
  // An index of -1 would leave no plan selected, and OpenSelectedPlan builds its path from the
  // selected text, so the first plan is taken.
  tvplat::SetComboBoxCurrentIndex(组合框1, plan == -1 ? 0 : plan);
}

// A failed open may have been passing (a lock of another program, a permission changed): the
// plan that the sample plan replaces stays beside it as "<plan>.edb.damaged-YYYYMMDD-HHMMSS".
void SetDamagedPlanAside() {
  const tvplat::DateTime t = tvplat::GetNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, ".damaged-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  tvplat::SetFileAside(PlanPath, stamp);
}

// The open plan's fields are the built-in plan's: the same count, and each with the same name,
// type and width. The days are read and written by field number, and a field that is not
// there ends the program.
bool HoldsPlanFields() {
  const tvdb::Database* plan = tvdb::OpenDatabases().Current();
  if (plan == nullptr || plan->FieldCount() != kPlanFieldCount) return false;
  const auto& image = DefaultPlanDatabase();
  for (int f = 0; f < kPlanFieldCount; ++f) {
    tvdb::FieldDescriptor want;
    std::memcpy(want.bytes, image.data() + tvdb::kDescriptorsOffset + f * tvdb::kDescriptorSize,
                tvdb::kDescriptorSize);
    const tvdb::FieldDescriptor& have = plan->descriptors[f];
    if (std::strncmp(have.Name(), want.Name(), tvdb::kFieldNameBytes) != 0 ||
        have.Type() != want.Type() || have.RecordWidth() != want.RecordWidth())
      return false;
  }
  return true;
}

// Steps 18 to 22: the plan database of the selected plan, rebuilt when the last start marked
// it damaged or it is missing; a plan that does not open, or is not a plan, ends the start.
void OpenSelectedPlan() {
  PlanPath = PlanFilePath(tvplat::ComboGetItemText(组合框1, tvplat::ComboBoxCurrentIndex(组合框1)));
  if (FlagSet("是否出错", "A", "1")) {
    SetDamagedPlanAside();
    tvplat::WriteIniText(ConfigPath, "是否出错", "A", "0");
  }
  if (!tvplat::FileExists(PlanPath)) {
    const auto& image = DefaultPlanDatabase();
    tvplat::WriteFileBytes(PlanPath, std::string(image.begin(), image.end()));
  }
  if (!tvdb::OpenDatabase(PlanPath) || !HoldsPlanFields() ||
      tvdb::GetRecordCount() < kPlanRecordFloor) {
    tvplat::ShowMessageBox(
        "数据库打开失败！\r\n\r\n 建议：\r\n  1、请重启本软件\r\n  2、查检本用户权限\r\n  "
        "3、重新安装本系统！",
        tvplat::kBoxErrorIcon, "Marlovex智能公共广播系统 提示您...");
    tvplat::WriteIniText(ConfigPath, "是否出错", "A", "1");
    ServiceExit(0);
  }
}

void AddStartupTooltips() {
  const std::pair<tvplat::UnitId, const char*> tips[] = {
      {按钮_复制, "复制当前打铃设置"},  {按钮_粘贴, "把当前天设置成目标样式"},
      {按钮_运行, "程序正在运行中..."}, {按钮_清除, "清除本天的设置数据"},
      {按钮_保存, "保存设置"},
  };
  for (const auto& [button, text] : tips)
    tvplat::AddTooltip(tvplat::GetUnitHandle(button), text, true, false);
}

}  // namespace

void OnMainWindowCreated() {
  Volume = 100;
  tvplat::ComCreateObject(FileSystemInstance, "Scripting.FileSystemObject");
  tvplat::SetXpStyle(tvplat::kThemeSilver);
  const int h = tvplat::ReadRegistryInt(tvplat::kRootLocalMachine, "InstallCmd");
  // The copy that stored h runs while it holds the lock; its number alone cannot tell, since
  // a reused pid gives this very window that number.
  const bool storingCopyRuns = !tvplat::TakeCopyLock();
  if (h != 0 && storingCopyRuns) {
    tvplat::ShowMessageBox("Tollvane软件正在运行,请看任务栏!", tvplat::kBoxOk);
    ServiceExit(0);
  }
  tvplat::WriteRegistryValue(tvplat::kRootLocalMachine, "InstallCmd",
                             tvplat::GetUnitHandle(MainWindow));
  ConfigPath = kConfigFile;
  LoadPlanList();
  RestoreShutdownPlaybackAndPlan();
  static const char* const kWeekdayNames[] = {"星期日", "星期一", "星期二", "星期三",
                                              "星期四", "星期五", "星期六"};
  for (int d = 1; d <= 7; ++d) WeekdayNames(d) = kWeekdayNames[d - 1];
  SetUpTimetableGrid();
  tvplat::SetTrayIcon(MainWindow, "Tollvane系统");
  ConfigPath = kConfigFile;
  if (!tvplat::FileExists(ConfigPath)) tvplat::WriteFileBytes(ConfigPath, "[是否出错]\r\nA=0");
  tvplat::SetComboBoxCurrentIndex(组合框_皮肤, StoredIndex("程序皮肤", "A"));
  tvplat::SetCheckBoxChecked(选择框_自动启动, FlagSet("自动启动", "A", "1"));
  OpenSelectedPlan();
  AddStartupTooltips();
  const int today = tvplat::GetWeekday(tvplat::GetNow());
  tvplat::AddButtonState(工具条1, today, tvplat::kButtonChecked);
  ShownWeekday = today;
  LoadDay(today);
  ApplySkin();
  SetUpMusicList();
  Running = false;
  ToggleRunning();
  tvplat::SetWindowTitle(
      MainWindow, std::string(kCaptionBase) + kPlanCaption +
                      tvplat::ComboGetItemText(组合框1, tvplat::ComboBoxCurrentIndex(组合框1)));
  BaseCaption = tvplat::WindowTitle(MainWindow);
}

void OnMainWindowResized() {
  int w = tvplat::UnitWidth(MainWindow);
  int h = tvplat::UnitHeight(MainWindow);
  // The tab starts 56 below the top and is 150 lower than the window: at a height of 600 it
  // reaches from 56 to 506 and leaves 94 beneath it.
  tvplat::MoveUnit(选择夹1, 1, 56, w - 2, h - 150);
  // Read after the move, since the grid and the group box are fitted to the tab's new size.
  int tw = tvplat::UnitWidth(选择夹1);
  int th = tvplat::UnitHeight(选择夹1);
  tvplat::MoveUnit(高级表格1, 2, 1, tw - 4, th);
  tvplat::MoveUnit(分组框2, 2, 1, tw - 10, th - 5);
}

void OnMainWindowDestroying() {
  tvdb::CloseDatabase(tvdb::TypedValue::Text(PlanPath));
}

void OnTrayIconEvent(int kind) {
  if (kind == tvplat::kTrayLeftUp) ToggleWindowVisible();
}

void OnLabelNotify(int, int) {
  ToggleWindowVisible();
}

}  // namespace tvapp
