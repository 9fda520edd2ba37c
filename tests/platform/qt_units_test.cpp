// The Qt widgets as the operator meets them (QT_QPA_PLATFORM=offscreen): the keys of message
// boxes and of the grid's in-place editors, the toolbar and the tab.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <functional>
#include <vector>

#include "platform/grid.h"
#include "platform/message_box.h"
#include "platform/program.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_runtime.h"
#include "platform/window.h"
#include "resources/main_window_template.h"
#include "tests/platform/test_roots.h"

namespace tvtest {
namespace {

using namespace tvapp;
using tvplat::EventKind;

// Drives real Qt widgets with synthetic keys and clicks, then checks the outcome through the
// tvplat calls and on the widgets. One runtime serves the whole suite, while SetUp reloads the
// start window for each test and binds handlers that record the events raised. Part of the work
// happens in the event loop, so tests call ProcessFor before they look at the result. A modal box
// blocks its caller, so its answer has to be scheduled with WhenModalOpens before the box is
// shown.
tvplat::qt::QtRuntime& Rt() {
  return tvplat::qt::InstalledQtRuntime();
}

// Runs what once the next modal box or dialog is open.
void WhenModalOpens(std::function<void(QWidget*)> what) {
  // On the heap because the timer has to outlive this call; its own slot disposes of it once a
  // modal widget has turned up.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, what] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // Stopped before what runs, so an event loop nested inside what cannot fire the timer a second
    // time.
    poll->stop();
    poll->deleteLater();
    what(modal);
  });
  poll->start(10);
}

class QtUnits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because Qt needs argc and argv to stay valid as long as the application object
    // exists, which is longer than this function runs.
    static TestRoots roots;
    static int argc = 1;
    static char name[] = "tollvane-qt-units";
    static char* argv[] = {name, nullptr};
    tvplat::qt::InstallQtRuntime(argc, argv);
    tvplat::RuntimeStart();
  }
  void SetUp() override {
    // Handlers bound by the previous test captured that test's fixture, which is gone by now, so
    // they are dropped before the new ones are bound.
    tvplat::ClearHandlers();
    const auto& units = MainWindowTemplate().units;
    for (size_t i = 0; i < units.size(); ++i)
      for (const auto& b : units[i].events) {
        EventKind kind = b.kind;
        tvplat::BindHandler(b.handler, [this, kind](const tvplat::EventArgs& e) {
          seen.push_back(kind);
          if (kind == EventKind::GridListItemChosen) chosen.push_back(e.text);
        });
      }
    ASSERT_TRUE(tvplat::LoadStartWindow(MainWindowTemplate()));
    tvplat::SetGridColumnCount(高级表格1, 5);
    tvplat::SetGridRowCount(高级表格1, 51);
    // Only column 2 is made a list column here; the combo box test edits cell (2, 2) for that
    // reason.
    tvplat::SetColumnType(高级表格1, 2, tvplat::kColumnDropDownList);
    for (const char* item : {"play", "file", "folder", "radio"})
      tvplat::AddListItem(高级表格1, item);
    Rt().WindowWidget()->activateWindow();
    Rt().ProcessFor(20);
    // Loading and filling the window may raise events too; clearing them lets each test count from
    // zero.
    seen.clear();
  }
  // Counts since the end of SetUp, not since the last call, so a second edit in the same test is
  // expected to give 2.
  int Count(EventKind kind) const {
    return static_cast<int>(std::count(seen.begin(), seen.end(), kind));
  }
  QTableWidget* Grid() { return qobject_cast<QTableWidget*>(Rt().Widget(高级表格1)); }
  // A double-click on the data cell, as the pointer gives it.
  void DoubleClickCell(int row, int column) {
    QTableWidget* t = Grid();
    // Rows and columns are counted from 1 in tvplat and from 0 in the widget: cell (3, 1) is item
    // (2, 0). An untouched cell has no item, and the scrolling and the rectangle below need one.
    if (!t->item(row - 1, column - 1)) t->setItem(row - 1, column - 1, new QTableWidgetItem);
    t->scrollToItem(t->item(row - 1, column - 1));
    // Taken after the scroll, since the rectangle is in viewport coordinates and moves with it.
    // The clicks go to the viewport for the same reason.
    QPoint at = t->visualItemRect(t->item(row - 1, column - 1)).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    Rt().ProcessFor(20);
  }
  // The widget inside the editor that holds the keyboard focus.
  QWidget* EditorKeys() {
    QWidget* e = Rt().GridEditor(高级表格1);
    // An editable combo box takes its typing in the line edit inside it. With no editor open the
    // cast yields null and so does this method.
    if (auto* combo = qobject_cast<QComboBox*>(e)) return combo->lineEdit();
    return e;
  }

  std::vector<EventKind> seen;
  std::vector<std::string> chosen;
};

// The pointer's press and release on a widget in one go, as a touchpad tap or xdotool gives
// them: the release comes before the loop turns again.
void QuickClick(QWidget* w) {
  QPoint at = w->rect().center();
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
}

TEST_F(QtUnits, YesNoBoxesTakeReturnForYesAndEscapeForNo) {
  struct Case {
    int key;
    int answer;
  };
  for (Case c :
       {Case{Qt::Key_Return, tvplat::kAnswerYes}, Case{Qt::Key_Escape, tvplat::kAnswerNo}}) {
    QString title, yes;
    bool ownWindow = false;
    // The locals are captured by reference and read after ShowMessageBox returns, when the box
    // itself may no longer exist.
    WhenModalOpens([&, c](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      yes = box->button(QMessageBox::Yes)->text();
      ownWindow = box->isWindow();
      QTest::keyClick(box, static_cast<Qt::Key>(c.key));
    });
    EXPECT_EQ(tvplat::ShowMessageBox("stop?", tvplat::kBoxYesNo, "T"), c.answer);
    EXPECT_EQ(title, QStringLiteral("T"));
    EXPECT_TRUE(ownWindow);
    EXPECT_TRUE(yes.contains(QStringLiteral("是"))) << yes.toStdString();
  }
  // An OK box takes Return and Escape alike, under the default title.
  QString title;
  WhenModalOpens([&](QWidget* modal) {
    title = modal->windowTitle();
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  EXPECT_EQ(tvplat::ShowMessageBox("!", tvplat::kBoxOk), tvplat::kAnswerOk);
  EXPECT_EQ(title, QStringLiteral("信息："));
}

TEST_F(QtUnits, ADoubleClickOpensTheEditorAndReturnStoresItsText) {
  tvplat::SetCellData(高级表格1, 3, 1, "07:00:00");
  DoubleClickCell(3, 1);
  ASSERT_NE(Rt().GridEditor(高级表格1), nullptr);
  EXPECT_EQ(Count(EventKind::GridEditBegun), 1);
  // Selects the old text, so that the typing replaces 07:00:00 instead of adding to it.
  QTest::keyClick(EditorKeys(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(EditorKeys(), "08:15:00");
  QTest::keyClick(EditorKeys(), Qt::Key_Return);
  Rt().ProcessFor(20);  // the view ends the edit once the editor has seen the key
  EXPECT_EQ(Rt().GridEditor(高级表格1), nullptr);
  EXPECT_EQ(Count(EventKind::GridEditEnded), 1);
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 3, 1), "08:15:00");

  // Escape cancels: the edit ends with the cell as it was.
  DoubleClickCell(3, 1);
  QTest::keyClick(EditorKeys(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(EditorKeys(), "09:00:00");
  QTest::keyClick(EditorKeys(), Qt::Key_Escape);
  Rt().ProcessFor(20);
  EXPECT_EQ(Rt().GridEditor(高级表格1), nullptr);
  // A cancelled edit raises the end event as well, so the count goes from 1 to 2 although nothing
  // is stored.
  EXPECT_EQ(Count(EventKind::GridEditEnded), 2);
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 3, 1), "08:15:00");
}

// An operator's click on another cell ends the edit; a box shown then and a move of the focus
// back leave the focus cell where the handler put it, ready for typing.
TEST_F(QtUnits, AClickThatEndsAnEditLeavesTheFocusWhereTheHandlerPutIt) {
  tvplat::BindHandler("OnGridEditEnded", [](const tvplat::EventArgs&) {
    // Scheduled first, because the next call does not return until the box is answered.
    WhenModalOpens([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    tvplat::ShowMessageBox("wrong", tvplat::kBoxOk | tvplat::kBoxErrorIcon);
    tvplat::SetCellData(高级表格1, 1, 1, "");
    tvplat::SetCursorCell(高级表格1, 1, 1);
  });
  DoubleClickCell(1, 1);
  QTest::keyClicks(EditorKeys(), "8:00:00");
  QTableWidget* t = Grid();
  // Model index (1, 0) is grid cell (2, 1), just below the edited one. Going through the model
  // works even if that cell has no item.
  QPoint next = t->visualRect(t->model()->index(1, 0)).center();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, next);
  Rt().ProcessFor(50);
  EXPECT_EQ(tvplat::GetCursorRow(高级表格1), 1);
  EXPECT_EQ(tvplat::GetCursorColumn(高级表格1), 1);
  EXPECT_EQ(t->selectedItems().size(), 1);
  EXPECT_TRUE(t->item(0, 0) && t->item(0, 0)->isSelected());
  // The next edit must end without the box and without the cell being emptied again, or the final
  // check could not see the stored time.
  tvplat::BindHandler("OnGridEditEnded", [](const tvplat::EventArgs&) {});
  // Typing on the focus cell opens its editor with the key typed.
  QTest::keyClick(t, Qt::Key_0);
  ASSERT_NE(EditorKeys(), nullptr);
  // The 0 that opened the editor is already in it, so these keys complete 09:15:00.
  QTest::keyClicks(EditorKeys(), "9:15:00");
  QTest::keyClick(EditorKeys(), Qt::Key_Return);
  Rt().ProcessFor(20);
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 1, 1), "09:15:00");
}

// A double-click on another cell ends the edit before the next one begins, however fast.
TEST_F(QtUnits, ADoubleClickOnAnotherCellEndsTheEditBeforeTheNextBegins) {
  DoubleClickCell(1, 1);
  QTest::keyClicks(EditorKeys(), "07:00:00");
  seen.clear();
  QTableWidget* t = Grid();
  QPoint next = t->visualRect(t->model()->index(1, 0)).center();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, next);
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, next);
  Rt().ProcessFor(20);
  std::vector<EventKind> edits;
  for (EventKind k : seen)
    if (k == EventKind::GridEditBegun || k == EventKind::GridEditEnded) edits.push_back(k);
  EXPECT_EQ(edits, (std::vector<EventKind>{EventKind::GridEditEnded, EventKind::GridEditBegun}));
  EXPECT_EQ(tvplat::GetCellData(高级表格1, 1, 1), "07:00:00");
}

TEST_F(QtUnits, TheMusicEditorIsAnEditableListOpenedByF4OrAltDown) {
  tvplat::SetCellData(高级表格1, 2, 2, "old.mp3");
  for (auto [key, modifiers] :
       {std::pair{Qt::Key_F4, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::AltModifier}}) {
    DoubleClickCell(2, 2);
    auto* combo = qobject_cast<QComboBox*>(Rt().GridEditor(高级表格1));
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), QStringLiteral("old.mp3"));
    QTest::keyClick(EditorKeys(), key, modifiers);
    Rt().ProcessFor(20);
    EXPECT_TRUE(combo->view()->isVisible());
    // Down and Return choose the second item; the choice comes while the cell is unchanged.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    Rt().ProcessFor(20);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(tvplat::GetCellData(高级表格1, 2, 2), "old.mp3");
    // Moving the focus from the editor to the grid ends the edit, and only then does the chosen
    // text reach the cell.
    tvplat::FocusUnit(高级表格1);
    EXPECT_EQ(tvplat::GetCellData(高级表格1, 2, 2), chosen.back());
    // Puts the old text back, so the second key combination starts from the same cell content.
    tvplat::SetCellData(高级表格1, 2, 2, "old.mp3");
  }
}

TEST_F(QtUnits, ToolbarButtonsTakeNoFocusAndCtrlTabSwitchesNoPage) {
  auto* bar = qobject_cast<QToolBar*>(Rt().Widget(工具条1));
  for (int pos : {1, 9, 11, 13})
    EXPECT_EQ(bar->widgetForAction(Rt().ToolAction(工具条1, pos))->focusPolicy(), Qt::NoFocus)
        << pos;
  // Opening and closing an editor leaves the focus on the grid, where an operator's keys would
  // arrive.
  DoubleClickCell(1, 3);
  QTest::keyClick(EditorKeys(), Qt::Key_Return);
  Rt().ProcessFor(20);
  ASSERT_TRUE(Grid()->hasFocus());
  // QTabWidget turns its pages on Ctrl+Tab by itself, and a key the grid leaves unused travels up
  // to its parents. The page has to stay the first one, 0.
  QTest::keyClick(Grid(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(Grid(), Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(tvplat::TabCurrentPage(选择夹1), 0);
}

// A quick click on a button that takes the focus, or on a toolbar button that takes none: the
// edit ends before the click's handler reads the cell. The end handler here empties a refused
// time and puts the old text back over the list item "play", as the application does.
TEST_F(QtUnits, AQuickClickElsewhereComesAfterTheEndOfTheEdit) {
  auto* bar = qobject_cast<QToolBar*>(Rt().Widget(工具条1));
  struct Target {
    const char* what;
    QWidget* widget;
    const char* handler;
  };
  const Target targets[] = {
      {"保存", Rt().Widget(按钮_保存), "SaveDay"},
      {"星期二", bar->widgetForAction(Rt().ToolAction(工具条1, 3)), "OnToolBarButtonClicked"},
  };
  struct Edit {
    int column;
    const char* old;
    const char* left;  // what the end of the edit leaves in the cell
  };
  const Edit edits[] = {{1, "07:40:00", ""}, {2, "old.mp3", "old.mp3"}};
  tvplat::BindHandler("OnGridEditEnded", [this](const tvplat::EventArgs&) {
    seen.push_back(EventKind::GridEditEnded);
    if (tvplat::GetCellData(高级表格1, 3, 1) == "7:5:0") tvplat::SetCellData(高级表格1, 3, 1, "");
    if (tvplat::GetCellData(高级表格1, 3, 2) == "play")
      tvplat::SetCellData(高级表格1, 3, 2, "old.mp3");
  });
  for (const Target& t : targets) {
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(t.what) + ", column " + std::to_string(e.column));
      tvplat::SetCellData(高级表格1, 3, e.column, e.old);
      DoubleClickCell(3, e.column);
      if (e.column == 1) {
        QTest::keyClick(EditorKeys(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(EditorKeys(), "7:5:0");
      } else {
        auto* combo = qobject_cast<QComboBox*>(Rt().GridEditor(高级表格1));
        ASSERT_NE(combo, nullptr);
        QTest::keyClick(EditorKeys(), Qt::Key_F4);
        Rt().ProcessFor(20);
        QTest::keyClick(combo->view(), Qt::Key_Home);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        Rt().ProcessFor(20);
        ASSERT_EQ(chosen, std::vector<std::string>{"play"});
        chosen.clear();
      }
      std::string atClick = "no click";
      tvplat::BindHandler(t.handler, [&](const tvplat::EventArgs&) {
        atClick = tvplat::GetCellData(高级表格1, 3, e.column);
      });
      QuickClick(t.widget);
      EXPECT_EQ(atClick, e.left);
      EXPECT_EQ(Rt().GridEditor(高级表格1), nullptr);
      Rt().ProcessFor(20);
      EXPECT_EQ(Count(EventKind::GridEditEnded), 1);
      seen.clear();
      Rt().WindowWidget()->activateWindow();
      Rt().ProcessFor(20);
    }
  }
}

// Only a button given a tip shows one; the toolkit would show every button's caption.
TEST_F(QtUnits, OnlyAToolbarButtonGivenATipShowsOne) {
  auto* bar = qobject_cast<QToolBar*>(Rt().Widget(工具条1));
  tvplat::SetToolButtonTip(工具条1, kContactButton, "about");
  for (int pos : {1, 2, kSettingsButton, kHideButton, kContactButton}) {
    QWidget* button = bar->widgetForAction(Rt().ToolAction(工具条1, pos));
    QToolTip::hideText();
    Rt().ProcessFor(20);
    QPoint at = button->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &hover);
    Rt().ProcessFor(20);
    EXPECT_EQ(QToolTip::isVisible(), pos == kContactButton) << pos;
    if (pos == kContactButton) {
      EXPECT_EQ(QToolTip::text(), QStringLiteral("about"));
    }
  }
  QToolTip::hideText();
}

// A window manager shows the title beside the frame's icon and buttons: a box of a short
// message is as wide as its whole title needs.
TEST_F(QtUnits, AMessageBoxIsWideEnoughForItsTitle) {
  for (const char* title : {"", "A title of some length for a short message"}) {
    int width = 0, titleWidth = 0;
    WhenModalOpens([&](QWidget* box) {
      QFont bold = box->font();
      bold.setBold(true);
      titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
      width = box->width();
      QTest::keyClick(box, Qt::Key_Return);
    });
    if (*title) {
      tvplat::ShowMessageBox("ok", tvplat::kBoxOk, title);
    } else {
      tvplat::ShowMessageBox("ok", tvplat::kBoxOk);  // the default title
    }
    EXPECT_GE(width, titleWidth + 100) << title;
  }
}

}  // namespace
}  // namespace tvtest
