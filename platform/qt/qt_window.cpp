// The main window, its outer size and place, and the properties every unit has; the tab,
// toolbar and status bar.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "platform/endpoint.h"
#include "platform/program.h"
#include "platform/qt/images.h"
#include "platform/qt/qt_unit.h"

namespace tvplat::qt {
namespace {

// The window that closing destroys (no close-request handler is bound).
class MainWidget : public QWidget {
 public:
  explicit MainWidget(QtRuntime* rt) : rt_(rt) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    rt_->DestroyWindow();
  }

 private:
  QtRuntime* rt_;
};

// The pages are switched by the program only: the stock Ctrl+Tab switching would bypass the
// toolbar's question and the save of a modified day.
class ProgramTabWidget : public QTabWidget {
 public:
  using QTabWidget::QTabWidget;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->modifiers() & Qt::ControlModifier) &&
        (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->key() == Qt::Key_PageUp ||
         e->key() == Qt::Key_PageDown)) {
      e->ignore();
      return;
    }
    QTabWidget::keyPressEvent(e);
  }
};

// The toolkit shows an action's text as its tooltip when it was given none; a toolbar button
// shows a tooltip only when the program gave it one.
constexpr char kOwnTip[] = "tollvaneTip";

class OwnTipsOnly : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* button = qobject_cast<QToolButton*>(watched);
    QAction* action = button ? button->defaultAction() : nullptr;
    return action && !action->property(kOwnTip).toBool();
  }
};

}  // namespace

void QtRuntime::CentreWindow() {
  QWidget* w = U(0).widget;
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  w->move(area.left() + (area.width() - U(0).rect.width) / 2,
          area.top() + (area.height() - U(0).rect.height) / 2);
}

// The design size is the outer size: once the frame is known, the client area gives way.
void QtRuntime::FitOuterSize() {
  if (!built_ || !U(0).widget) return;
  QWidget* w = U(0).widget;
  QSize frame = w->frameGeometry().size() - w->geometry().size();
  QSize client(U(0).rect.width - frame.width(), U(0).rect.height - frame.height());
  if (client != w->size()) {
    w->setFixedSize(client);
    CentreWindow();
  }
  PlaceStatusBars();
}

// A status bar docks at the bottom of its window across the whole width, wherever its
// design puts it; its parts keep their fixed widths from the left.
void QtRuntime::PlaceStatusBars() {
  QWidget* main = U(0).widget;
  if (!main) return;
  for (auto& u : units_) {
    if (u->design.type != UnitType::StatusBar || !u->widget) continue;
    int h = u->rect.height;
    u->widget->setGeometry(0, main->height() - h, main->width(), h);
  }
}

// A window manager tells the frame only some time after the window shows (openbox: after
// reparenting it, with a move); each move or resize refits, which is a no-op once it fits.
bool QtRuntime::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type type = event->type();
  if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && built_ &&
      watched == U(0).widget)
    QTimer::singleShot(0, this, [this] { FitOuterSize(); });
  return QObject::eventFilter(watched, event);
}

Rect QtRuntime::UnitRect(UnitId unit) {
  Unit& u = U(unit);
  if (unit == 0 && u.widget) {
    QPoint p = u.widget->frameGeometry().topLeft();
    return Rect{p.x(), p.y(), u.rect.width, u.rect.height};
  }
  return u.rect;
}

void QtRuntime::MoveUnit(UnitId unit, const Rect& r) {
  Unit& u = U(unit);
  if (unit == 0) return;  // fixed size, centred
  u.rect = r;
  if (u.widget) {
    u.widget->setGeometry(r.left, r.top, r.width, r.height);
    if (u.design.type == UnitType::CheckBox) ApplyCaption(u);
    if (u.design.type == UnitType::StatusBar) PlaceStatusBars();
  }
}

bool QtRuntime::UnitVisible(UnitId unit) {
  Unit& u = U(unit);
  if (unit == 0) return built_ && u.widget && u.widget->isVisible();
  if (!u.visible) return false;
  const Unit& p = U(u.design.parent);
  if (p.design.type == UnitType::Tab && p.widget)
    return static_cast<QTabWidget*>(p.widget.data())->currentIndex() == u.design.page;
  return true;
}

void QtRuntime::SetUnitVisible(UnitId unit, bool visible) {
  Unit& u = U(unit);
  u.visible = visible;
  if (!u.widget) return;
  if (unit == 0) {
    if (visible && !u.widget->isVisible()) {
      static bool placed = false;
      if (!placed) CentreWindow();
      placed = true;
      u.widget->show();
    } else if (!visible) {
      u.widget->hide();
    }
    return;
  }
  u.widget->setVisible(visible);
}

std::string QtRuntime::UnitCaption(UnitId unit) {
  Unit& u = U(unit);
  if (u.design.type == UnitType::EditBox && u.widget) {
    if (auto* e = qobject_cast<QLineEdit*>(u.widget.data())) return FromQt(e->text());
    if (auto* e = qobject_cast<QPlainTextEdit*>(u.widget.data())) return FromQt(e->toPlainText());
  }
  return u.caption;
}

void QtRuntime::SetUnitCaption(UnitId unit, const std::string& caption) {
  Unit& u = U(unit);
  // Rewriting the same caption would lay it out again (a check box even refits its font);
  // an edit box's text may have been changed by the operator since, so it is always written.
  if (u.caption == caption && u.design.type != UnitType::EditBox) return;
  u.caption = caption;
  if (u.widget) ApplyCaption(u);
}

void QtRuntime::FocusUnit(UnitId unit) {
  // The editor loses the focus even while the window is inactive, and before this returns.
  CloseGridEditors();
  if (U(unit).widget) U(unit).widget->setFocus(Qt::OtherFocusReason);
}

UnitHandle QtRuntime::GetUnitHandle(UnitId unit) {
  return MakeUnitHandle(unit);
}

bool QtRuntime::IsWindow(UnitHandle h) {
  if (built_ && UnitOfHandle(h, static_cast<int>(units_.size())) != kNoUnit) return true;
  return EndpointAlive(h);
}

int QtRuntime::TabCurrentPage(UnitId tab) {
  auto* t = qobject_cast<QTabWidget*>(U(tab).widget.data());
  return t ? t->currentIndex() : 0;
}
void QtRuntime::SetTabCurrentPage(UnitId tab, int page) {
  auto* t = qobject_cast<QTabWidget*>(U(tab).widget.data());
  if (t && page >= 0 && page < t->count()) t->setCurrentIndex(page);
}

bool QtRuntime::ButtonState(UnitId tb, int pos, int state) {
  QAction* a = ToolAction(tb, pos);
  return state == 1 && a && a->isChecked();
}
void QtRuntime::SetButtonState(UnitId tb, int pos, int state, bool on) {
  QAction* a = ToolAction(tb, pos);
  if (state == 1 && a && a->isCheckable()) {
    QSignalBlocker block(a);
    a->setChecked(on);
  }
}

void QtRuntime::SetButtonTip(UnitId tb, int pos, const std::string& tip) {
  QAction* a = ToolAction(tb, pos);
  if (a && !a->isSeparator()) {
    a->setToolTip(ToQt(tip));
    a->setProperty(kOwnTip, !tip.empty());
  }
}

void QtRuntime::SetPartText(UnitId bar, int part, const std::string& text) {
  Unit& u = U(bar);
  // The scheduler writes the clock and the running time each tick; they change once a second.
  if (part < 0 || part >= static_cast<int>(u.parts.size()) || u.partTexts[part] == text) return;
  u.partTexts[part] = text;
  if (u.parts[part]) u.parts[part]->setText(ToQt(text));
}
std::string QtRuntime::PartText(UnitId bar, int part) {
  Unit& u = U(bar);
  return part >= 0 && part < static_cast<int>(u.partTexts.size()) ? u.partTexts[part]
                                                                  : std::string();
}

QWidget* QtRuntime::CreateTab(const UnitSpec& design, QWidget* parent) {
  auto* t = new ProgramTabWidget(parent);
  for (int i = 0; i < design.pageCount; ++i) t->addTab(new QWidget, QString());
  t->tabBar()->hide();  // pages carry no captions
  return t;
}

QWidget* QtRuntime::CreateToolBar(UnitId id, QWidget* parent) {
  Unit& u = U(id);
  auto* bar = new QToolBar(parent);
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(32, 32));
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bar->setFocusPolicy(Qt::NoFocus);
  auto* tips = new OwnTipsOnly(bar);
  for (size_t i = 0; i < u.design.tools.size(); ++i) {
    const ToolButtonSpec& t = u.design.tools[i];
    if (t.kind == ToolButtonKind::Separator) {
      u.actions.push_back(bar->addSeparator());
      continue;
    }
    QAction* a = bar->addAction(ToolImage(QString::fromStdString(t.image)), ToQt(t.caption));
    a->setCheckable(t.kind == ToolButtonKind::CheckGroup);
    // A click leaves the keyboard focus where it was (in the grid, say).
    if (QWidget* button = bar->widgetForAction(a)) {
      button->setFocusPolicy(Qt::NoFocus);
      button->installEventFilter(tips);
    }
    int pos = static_cast<int>(i);
    connect(a, &QAction::triggered, this, [id, pos] { ToolButtonClicked(id, pos); });
    u.actions.push_back(a);
  }
  return bar;
}

QWidget* QtRuntime::CreateMainWindow(const UnitSpec& design) {
  auto* main = new MainWidget(this);
  main->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
  main->setFixedSize(design.rect.width, design.rect.height);
  main->setWindowIcon(ProgramIcon());
  main->installEventFilter(this);
  return main;
}

}  // namespace tvplat::qt
