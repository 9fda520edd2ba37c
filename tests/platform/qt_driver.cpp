// The contract cases on the Qt backend (QT_QPA_PLATFORM=offscreen).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/program.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_runtime.h"
#include "tests/platform/contract_driver.h"
#include "tests/platform/test_roots.h"

namespace tvtest {
namespace {

// Carries out the contract cases' operator actions on live Qt widgets, which it finds by unit id
// through the installed runtime. Install must come first, since it sets up that runtime and starts
// the clock. Some actions take effect during the call, by a click, a key or an emitted signal. The
// answers to modal boxes and dialogs are instead queued on timers before the modal opens, because
// the call that shows it blocks until it is closed. Texts arrive in the system encoding and are
// converted to UTF-8 before they become a QString.
class QtDriver : public ContractDriver {
 public:
  void Install() override {
    if (!started_) {
      // Static, because Qt's application object goes on using argc and argv after it is
      // constructed.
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
  void ClickButton(tvplat::UnitId button) override {
    QTest::mouseClick(Rt().Widget(button), Qt::LeftButton);
  }
  void ChooseComboItem(tvplat::UnitId box, int index) override {
    auto* combo = qobject_cast<QComboBox*>(Rt().Widget(box));
    ChooseInOpenList(combo, index);
  }
  void ClickToolButton(tvplat::UnitId tb, int pos) override {
    QAction* action = Rt().ToolAction(tb, pos);
    if (action && !action->isSeparator()) action->trigger();  // what a click on its button does
  }
  void ClickTray(Click click) override {
    QSystemTrayIcon* tray = Rt().TrayIcon();
    // The reasons the toolkit reports for a click on the icon.
    switch (click) {
      case Click::Left:
        emit tray->activated(QSystemTrayIcon::Trigger);
        break;
      // A double click reports Trigger first and then DoubleClick, so a handler of single clicks
      // runs as well.
      case Click::Double:
        emit tray->activated(QSystemTrayIcon::Trigger);
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        break;
      case Click::Right:
        emit tray->activated(QSystemTrayIcon::Context);
        break;
    }
  }
  void AnswerNextBoxAfter(int ms, int answer, std::function<void()> whileOpen) override {
    // The captures are copies, as the lambda runs after this call has returned. whileOpen runs
    // before the box is looked up, and runs even if none is open.
    QTimer::singleShot(ms, [answer, whileOpen] {
      whileOpen();
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      // An answer other than yes or no presses Ok. A box without the chosen button is left open.
      QMessageBox::StandardButton b = answer == tvplat::kAnswerYes  ? QMessageBox::Yes
                                      : answer == tvplat::kAnswerNo ? QMessageBox::No
                                                                    : QMessageBox::Ok;
      if (QAbstractButton* button = box->button(b)) button->click();
    });
  }

  void BeginEdit(tvplat::UnitId g, int r, int c) override {
    auto* table = qobject_cast<QTableWidget*>(Rt().Widget(g));
    // Callers count rows and columns from 1 and Qt from 0: cell (3, 1) is item (2, 0).
    table->setCurrentCell(r - 1, c - 1);
    // An untouched cell has no item, and editItem needs one; the table takes ownership of it.
    if (!table->item(r - 1, c - 1)) table->setItem(r - 1, c - 1, new QTableWidgetItem);
    table->editItem(table->item(r - 1, c - 1));
  }
  void TypeInEditor(tvplat::UnitId g, const std::string& text) override {
    QString t = QString::fromStdString(tvplat::Utf8FromSystem(text));
    QWidget* editor = Rt().GridEditor(g);
    // A failed cast gives null, so only the branch matching the editor's kind acts, and with no
    // open editor neither does.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(t);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) combo->setEditText(t);
  }
  void ChooseListItem(tvplat::UnitId g, const std::string& item) override {
    auto* combo = qobject_cast<QComboBox*>(Rt().GridEditor(g));
    if (!combo) return;
    // findText gives -1 for an absent item, which closes the list unchosen.
    int i = combo->findText(QString::fromStdString(tvplat::Utf8FromSystem(item)));
    ChooseInOpenList(combo, i);
  }
  void CancelEdit(tvplat::UnitId g) override {
    QWidget* editor = Rt().GridEditor(g);
    if (!editor) return;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &escape);
    RunFor(10);  // the edit ends once the key was handled
  }
  void AnswerNextDialog(const std::string& path) override {
    QString typed = QString::fromStdString(tvplat::Utf8FromSystem(path));
    // Fires inside the dialog's own event loop; an empty path cancels with Escape.
    QTimer::singleShot(50, [typed] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (typed.isEmpty()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
      }
      // As the operator does: the full path into the name field, then Return.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return;
      name->setFocus();
      name->setText(typed);
      QTest::keyClick(name, Qt::Key_Return);
    });
  }
  std::string ScratchFolder() override { return roots_.Folder(); }

 private:
  static tvplat::qt::QtRuntime& Rt() { return tvplat::qt::InstalledQtRuntime(); }
  // Opens the list and clicks the item as the pointer does (-1: Escape closes it unchosen).
  void ChooseInOpenList(QComboBox* combo, int index) {
    combo->showPopup();
    // Lets the popup appear and lay out its rows before their positions are read.
    RunFor(20);
    QAbstractItemView* list = combo->view();
    if (index >= 0) {
      // visualRect is in viewport coordinates, so the mouse events go to the viewport and not to
      // the list itself.
      QPoint at = list->visualRect(combo->model()->index(index, 0)).center();
      QTest::mouseMove(list->viewport(), at);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    } else {
      QTest::keyClick(list, Qt::Key_Escape);
    }
    RunFor(20);
  }
  TestRoots roots_;
  bool started_ = false;
  QElapsedTimer clock_;
};

}  // namespace

ContractDriver& Driver() {
  // One driver serves every caller, so started_ holds and the runtime is installed only once.
  static QtDriver driver;
  return driver;
}

}  // namespace tvtest
