/*
 * Starts the Qt runtime and answers its password dialogs from a timer, since the code that opens a
 * dialog waits in that dialog's event loop. StartQtBackend must run first, and the answers must be
 * queued before the dialog opens. Every tick that finds the dialog visible records its texts and
 * then uses up one answer. The caller's vector must outlive the polling, which ends with the last
 * answer.
 */
#include "tests/platform/qt_password_driver.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/program.h"
#include "platform/qt/qt_runtime.h"
#include "tests/platform/test_roots.h"

namespace tvtest {
namespace {

// The "?" for a missing child keeps it apart from a label that is there but empty.
std::string Text(QDialog* d, const char* name) {
  if (auto* l = d->findChild<QLabel*>(QString::fromLatin1(name))) return l->text().toStdString();
  if (auto* b = d->findChild<QPushButton*>(QString::fromLatin1(name)))
    return b->text().toStdString();
  return "?";
}

}  // namespace

void StartQtBackend() {
  static TestRoots roots;
  static int argc = 1;
  static char name[] = "tollvane-password";
  static char* argv[] = {name, nullptr};
  tvplat::qt::InstallQtRuntime(argc, argv);
  tvplat::RuntimeStart();
}

void AnswerPasswordDialogs(std::deque<std::optional<std::string>> answers,
                           std::vector<PasswordShowing>* seen) {
  auto* poll = new QTimer;
  // Shared, because a lambda that is not mutable could not pop from a deque it holds by value.
  auto pending = std::make_shared<std::deque<std::optional<std::string>>>(std::move(answers));
  QObject::connect(poll, &QTimer::timeout, poll, [poll, pending, seen] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || d->objectName() != QLatin1String("PasswordDialog") || !d->isVisible()) return;
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("password"));
    // Recorded before the answer is given, because the answer may close the dialog.
    seen->push_back({d->windowTitle().toStdString(), Text(d, "prompt"), Text(d, "message"),
                     Text(d, "ok"), Text(d, "cancel"), edit->echoMode() == QLineEdit::Password});
    std::optional<std::string> answer = pending->front();
    pending->pop_front();
    if (answer) {
      QTest::keyClicks(edit, QString::fromStdString(*answer));
      QTest::keyClick(edit, Qt::Key_Return);  // OK is the default button
    } else {
      d->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    }
    if (pending->empty()) {
      poll->stop();
      // The timer is deleted later because this code still runs inside its timeout signal.
      poll->deleteLater();
    }
  });
  poll->start(10);
}

}  // namespace tvtest
