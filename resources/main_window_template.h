// The design of MainWindow: its units under their design names, in template order.
#pragma once

#include "platform/window_template.h"

namespace tvapp {

enum MainWindowUnit : tvplat::UnitId {
  MainWindow,
  工具条1,
  标签1,
  选择夹1,
  高级表格1,
  媒体播放1,
  时钟4,
  时钟6,
  时钟7,
  时钟13,
  分组框2,
  选择框_自动启动,
  标签18,
  组合框_皮肤,
  标签2,
  组合框1,
  按钮6,
  编辑框3,
  编辑框4,
  分组框3,
  选择框3,
  标签3,
  组合框2,
  标签4,
  组合框3,
  标签5,
  组合框4,
  按钮_清除,
  按钮_复制,
  按钮_粘贴,
  透明标签8,
  按钮_保存,
  按钮8,
  按钮7,
  按钮_运行,
  状态条1,
  透明标签9,
  选择框2,
  选择框1,
  时钟1,
  通用对话框1,
  kMainWindowUnitCount
};

// Pages of 选择夹1.
constexpr int TimetablePage = 0;
constexpr int SettingsPage = 1;

// Toolbar positions of 工具条1 (separators counted).
constexpr int kSettingsButton = 9;
constexpr int kHideButton = 11;
constexpr int kContactButton = 13;

const tvplat::WindowTemplate& MainWindowTemplate();

}  // namespace tvapp
