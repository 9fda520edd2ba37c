/*
 * Turns a toolbar click into a page change, a hidden window or a message. Weekday clicks pass
 * through ShowWeekday, which saves pending edits, loads the new day and moves the check mark.
 * ShownWeekday remembers the button checked last and may hold the settings button, so the day in
 * the grid is tracked separately by GridWeekday.
 */
#include "app/weekday_toolbar.h"

#include "app/program_variables.h"
#include "app/scheduler.h"
#include "app/timetable_days.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

// Button positions double as weekday numbers, so LoadDay takes them unchanged.
constexpr int kFirstWeekdayButton = 1;
constexpr int kLastWeekdayButton = 7;

// Showing another page while the scheduler runs: the operator may stop it first. The click is
// carried out whatever the answer.
void OfferToStop() {
  int answer = tvplat::ShowMessageBox("要设置请先停止程序运行！\r\n\r\n是否停止程序运行？",
                                      tvplat::kBoxYesNo, "Tollvane系统 提示您...");
  if (answer == tvplat::kAnswerYes) ToggleRunning();
}

// The other button of the two check groups is unchecked by hand: the groups know nothing of
// each other.
void CheckOnly(int position) {
  // Clicking the same button again must not remove its own check.
  if (ShownWeekday != position)
    tvplat::RemoveButtonState(工具条1, ShownWeekday, tvplat::kButtonChecked);
  ShownWeekday = position;
}

void ShowWeekday(int d) {
  // Must precede LoadDay, which replaces the grid and GridWeekday: with day 2 edited and 5
  // clicked, block 2 is written before block 5 is read.
  if (DayModified) SaveDay();
  tvplat::SetTabCurrentPage(选择夹1, TimetablePage);
  LoadDay(d);
  CheckOnly(d);
}

// Saves nothing: pending edits stay in the grid, with DayModified set, until a weekday is clicked.
void ShowSettings() {
  tvplat::SetTabCurrentPage(选择夹1, SettingsPage);
  CheckOnly(kSettingsButton);
}

std::string ContactSetting(const std::string& key, const std::string& fallback) {
  std::string value = ConfigPath.empty() ? "" : tvplat::ReadIniText(ConfigPath, "联系", key);
  return value.empty() ? fallback : value;
}

}  // namespace

std::string ContactText() {
  return ContactSetting("ContactText",
                        "Tollvane 是学校的打铃程序：按每周作息表自动打铃、播放广播音乐。\r\n\r\n"
                        "使用说明见源代码根目录中的 README.md。");
}

std::string ContactTip() {
  return ContactSetting("ContactTip", "关于 Tollvane");
}

void ApplyContactTip() {
  // The tip is read from the file only when this runs, whereas the contact message is read anew at
  // each click.
  tvplat::SetToolButtonTip(工具条1, kContactButton, ContactTip());
}

void OnToolBarButtonClicked(int p) {
  // Positions from kHideButton on skip the question.
  if (Running && p < kHideButton) OfferToStop();
  if (p >= kFirstWeekdayButton && p <= kLastWeekdayButton) {
    ShowWeekday(p);
  } else if (p == kSettingsButton) {
    ShowSettings();
  } else if (p == kHideButton) {
    tvplat::SetUnitVisible(MainWindow, false);
  } else if (p == kContactButton) {
    tvplat::ShowMessageBox(ContactText(), tvplat::kBoxOk,
                           "温馨提示:需要做广播背景音乐工程的请联系以下做方案和报价。");
  }
}

void BindWeekdayToolbarHandlers() {
  tvplat::BindHandler("OnToolBarButtonClicked",
                      [](const tvplat::EventArgs& e) { OnToolBarButtonClicked(e.a); });
}

}  // namespace tvapp
