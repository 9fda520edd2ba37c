// Message boxes, the internal-fault box, the open-file dialog and the folder browser. Each is
// a dialog window of its own over the main window, modal for the whole program.
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <algorithm>

#include "platform/message_box.h"
#include "platform/qt/qt_unit.h"

namespace tvplat::qt {
namespace {

QMessageBox::Icon IconOf(int flags) {
  switch (flags & 0xF0) {
    case 0x10:
      return QMessageBox::Critical;
    case 0x20:
      return QMessageBox::Question;
    case 0x30:
      return QMessageBox::Warning;
    case 0x40:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// The buttons of the flags, the one Return presses and the one Escape presses.
struct BoxButtons {
  QMessageBox::StandardButtons all;
  QMessageBox::StandardButton enter;
  QMessageBox::StandardButton escape;
};

BoxButtons ButtonsOf(int flags) {
  switch (flags & 0xF) {
    case 1:
      return {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QMessageBox::Cancel};
    case 3:
      return {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
              QMessageBox::Cancel};
    case kBoxYesNo:
      return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No};
    default:
      return {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
  }
}

int AnswerOf(int button) {
  switch (button) {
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

// "description|patterns|description|patterns", patterns separated by ';', as Qt's
// "description (pattern pattern)" lines.
QString QtFilter(const std::string& filter) {
  QStringList pieces = ToQt(filter).split(QLatin1Char('|'));
  QStringList lines;
  for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
    QStringList patterns = pieces[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    lines << pieces[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return lines.join(QStringLiteral(";;"));
}

// A window manager draws the title beside the frame's icon and buttons, and shows an
// ellipsis in place of a title that does not fit; a box as narrow as a short message is
// widened to hold its whole title in a bold frame font.
void MakeRoomForTitle(QMessageBox& box) {
  constexpr int kFrameControls = 136;  // the frame's icon, three buttons and the title's margins
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont font = box.font();
  font.setBold(true);
  int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kFrameControls;
  if (QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width());
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

QWidget* QtRuntime::DialogParent() const {
  if (!built_ || units_.empty()) return nullptr;
  QWidget* main = units_[0]->widget;
  return main && main->isVisible() ? main : nullptr;
}

int QtRuntime::MessageBox(const std::string& text, int flags, const std::string& title) {
  CloseGridEditors();  // the box takes the focus from an open editor, synchronously
  QString body = ToQt(text);
  body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  BoxButtons buttons = ButtonsOf(flags);
  QMessageBox box(IconOf(flags), ToQt(title), body, buttons.all, DialogParent());
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(buttons.enter);
  box.setEscapeButton(buttons.escape);
  MakeRoomForTitle(box);
  return AnswerOf(box.exec());
}

void QtRuntime::FaultBox(const std::string& message) {
  if (!app_) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), ToQt(message), QMessageBox::Ok,
                  DialogParent());
  box.setWindowModality(Qt::ApplicationModal);
  MakeRoomForTitle(box);
  box.exec();
}

// Qt's own dialogs rather than a desktop portal: they behave alike on every desktop, and a
// full path typed into the name field is taken as it stands.
std::string QtRuntime::ChooseOpenFile(const std::string& filter) {
  CloseGridEditors();
  QFileDialog dialog(DialogParent());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QtFilter(filter));
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return FromQt(dialog.selectedFiles().first());
}

std::string QtRuntime::ChooseFolder(const std::string& title) {
  CloseGridEditors();
  QFileDialog dialog(DialogParent(), ToQt(title));
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return FromQt(dialog.selectedFiles().first());
}

}  // namespace tvplat::qt
