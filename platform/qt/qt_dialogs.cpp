// Message boxes and the internal-fault box.
#include <QMessageBox>

#include "platform/message_box.h"
#include "platform/qt/qt_unit.h"

namespace tvplat::qt {

int QtRuntime::MessageBox(const std::string& text, int flags, const std::string& title) {
  CloseGridEditors();  // the box takes the focus from an open editor, synchronously
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & 0xF0) {
    case 0x10:
      icon = QMessageBox::Critical;
      break;
    case 0x20:
      icon = QMessageBox::Question;
      break;
    case 0x30:
      icon = QMessageBox::Warning;
      break;
    case 0x40:
      icon = QMessageBox::Information;
      break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (flags & 0xF) {
    case 1:
      buttons = QMessageBox::Ok | QMessageBox::Cancel;
      break;
    case 3:
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
    case kBoxYesNo:
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
  }
  QString body = ToQt(text);
  body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QMessageBox box(icon, ToQt(title), body, buttons);
  box.setWindowModality(Qt::ApplicationModal);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return kAnswerYes;
    case QMessageBox::No:
      return kAnswerNo;
    case QMessageBox::Cancel:
      return kAnswerCancel;
    default:
      return kAnswerOk;
  }
}

void QtRuntime::FaultBox(const std::string& message) {
  if (!app_) return;
  QString body = ToQt(message);
  QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), body, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace tvplat::qt
