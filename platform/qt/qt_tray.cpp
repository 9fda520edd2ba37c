// The tray icon, tooltips and the endpoints other programs find the units by.
#include <QSystemTrayIcon>

#include "platform/endpoint.h"
#include "platform/program.h"
#include "platform/qt/images.h"
#include "platform/qt/qt_unit.h"
#include "platform/tray.h"

namespace tvplat::qt {

void QtRuntime::AddTooltip(UnitHandle h, const std::string& text, bool, bool) {
  UnitId unit = UnitOfHandle(h, static_cast<int>(units_.size()));
  if (unit != kNoUnit && units_[unit]->widget) units_[unit]->widget->setToolTip(ToQt(text));
}

void QtRuntime::SetTrayIcon(UnitId, const std::string& tip) {
  if (!tray_) {
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) { OnTrayActivated(static_cast<int>(r)); });
  }
  tray_->setToolTip(ToQt(tip));
  tray_->show();
}

// The toolkit reports a press (Trigger) and a double click; the program counts releases, so
// a double click is its own kind followed by the second release.
void QtRuntime::OnTrayActivated(int reason) {
  if (!built_) return;
  auto raise = [](int kind) { DispatchEvent(0, EventKind::TrayIconEvent, EventArgs{kind, 0, {}}); };
  switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger:
      raise(kTrayLeftUp);
      break;
    case QSystemTrayIcon::DoubleClick:
      raise(kTrayLeftDouble);
      if (built_) raise(kTrayLeftUp);
      break;
    case QSystemTrayIcon::Context:
      raise(kTrayRightUp);
      break;
    default:
      break;
  }
}

// The window, and every label another program may message, gets an endpoint.
void QtRuntime::OpenUnitEndpoint(UnitId id) {
  Unit& u = U(id);
  bool endpoint = u.design.type == UnitType::Window;
  for (const EventBinding& b : u.design.events)
    endpoint = endpoint || b.kind == EventKind::LabelNotify;
  if (!endpoint) return;
  u.endpoint = MakeUnitHandle(id);
  u.endpointFd = OpenEndpoint(u.endpoint);
  if (u.endpointFd < 0) return;
  u.notifier = new QSocketNotifier(u.endpointFd, QSocketNotifier::Read, u.widget);
  connect(u.notifier, &QSocketNotifier::activated, this, [this, id] {
    int message = 0, first = 0, second = 0;
    if (!ReceiveEndpointMessage(U(id).endpointFd, &message, &first, &second)) return;
    if (message == kLabelToggleMessage && U(id).design.type == UnitType::Label)
      DispatchEvent(id, EventKind::LabelNotify, EventArgs{first, second, {}});
  });
}

}  // namespace tvplat::qt
