// The contract cases on the Qt backend (QT_QPA_PLATFORM=offscreen).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_runtime.h"
#include "tests/platform/contract_driver.h"
#include "tests/platform/test_roots.h"

namespace tvtest {
namespace {

class QtDriver : public ContractDriver {
 public:
  void Install() override {
    if (!started_) {
      static int argc = 1;
      static char name[] = "tollvane-contract";
      static char* argv[] = {name, nullptr};
      tvplat::qt::InstallQtRuntime(argc, argv);
      tvplat::RuntimeStart();
      clock_.start();
      started_ = true;
    }
  }
  void RunFor(int ms) override { Rt().ProcessFor(ms); }
  int64_t ElapsedMs() override { return clock_.elapsed(); }
  void ClickCheckBox(tvplat::UnitId box) override {
    qobject_cast<QCheckBox*>(Rt().Widget(box))->click();
  }
  void ClickTray(Click click) override {
    QSystemTrayIcon* tray = Rt().TrayIcon();
    // The reasons the toolkit reports for a click on the icon.
    switch (click) {
      case Click::Left: emit tray->activated(QSystemTrayIcon::Trigger); break;
      case Click::Double:
        emit tray->activated(QSystemTrayIcon::Trigger);
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        break;
      case Click::Right: emit tray->activated(QSystemTrayIcon::Context); break;
    }
  }
  void AnswerNextBoxAfter(int ms, int answer, std::function<void()> whileOpen) override {
    QTimer::singleShot(ms, [answer, whileOpen] {
      whileOpen();
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      QMessageBox::StandardButton b = answer == tvplat::kAnswerYes  ? QMessageBox::Yes
                                      : answer == tvplat::kAnswerNo ? QMessageBox::No
                                                                    : QMessageBox::Ok;
      if (QAbstractButton* button = box->button(b)) button->click();
    });
  }

 private:
  static tvplat::qt::QtRuntime& Rt() { return tvplat::qt::InstalledQtRuntime(); }
  TestRoots roots_;
  bool started_ = false;
  QElapsedTimer clock_;
};

}  // namespace

ContractDriver& Driver() {
  static QtDriver driver;
  return driver;
}

}  // namespace tvtest
