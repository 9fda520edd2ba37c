// The state the Qt backend keeps for each unit, shared by its source files.
#pragma once

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/qt_backend.h"

namespace tvplat::qt {

struct QtRuntime::Unit {
  UnitSpec design;
  bool visible = true;  // the unit's own flag
  std::string caption;
  Rect rect;
  QPointer<QWidget> widget;
  QPointer<QTimer> timer;
  int period = 0;
  std::vector<QAction*> actions;
  std::vector<QPointer<QLabel>> parts;
  std::vector<std::string> partTexts;
  std::string corner;
  std::vector<std::string> listItems;
  std::map<int, int> columnTypes;
  UnitHandle endpoint = 0;
  int endpointFd = -1;
  QPointer<QSocketNotifier> notifier;
};

}  // namespace tvplat::qt
