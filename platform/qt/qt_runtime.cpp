#include "platform/qt/qt_runtime.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/grid.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/program.h"
#include "platform/qt/images.h"
#include "platform/qt/qt_backend.h"
#include "platform/tray.h"

namespace tvplat::qt {
namespace {

QtRuntime* g_qt = nullptr;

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

// A list-only combo box that reports the opening and every closing of its list.
class UnitComboBox : public QComboBox {
 public:
  UnitComboBox(UnitId id, QWidget* parent) : QComboBox(parent), id_(id) {}
  void showPopup() override {
    DispatchEvent(id_, EventKind::ComboBoxDropDown);
    open_ = true;
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (!open_) return;
    open_ = false;
    // The toolkit hides the list before it applies the item chosen in it; the close-up is
    // reported once that item is the current one.
    QTimer::singleShot(0, this, [id = id_] { DispatchEvent(id, EventKind::ComboBoxCloseUp); });
  }

 private:
  UnitId id_;
  bool open_ = false;
};

// The grid: every close of its in-place editor, by the editor itself or by a move of the
// focus cell, passes here, after the editor's text was stored.
class UnitGrid : public QTableWidget {
 public:
  UnitGrid(UnitId id, QWidget* parent) : QTableWidget(parent), id_(id) {}
  QPointer<QWidget> editor;
  int editRow = 0, editColumn = 0;

  void CloseOpenEditor() {
    if (!editor) return;
    QWidget* e = editor;
    commitData(e);
    closeEditor(e, QAbstractItemDelegate::NoHint);
  }

 protected:
  void closeEditor(QWidget* e, QAbstractItemDelegate::EndEditHint hint) override {
    // Tab does not open the next cell's editor: each edit begins and ends on its own.
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem)
      hint = QAbstractItemDelegate::NoHint;
    bool open = e && e == editor;
    QTableWidget::closeEditor(e, hint);
    if (open) {
      editor = nullptr;
      DispatchEvent(id_, EventKind::GridEditEnded);
    }
  }

 private:
  UnitId id_;
};

// Line editors for text cells, editable drop-down lists for list columns.
class GridDelegate : public QStyledItemDelegate {
 public:
  GridDelegate(UnitGrid* grid, UnitId id, const std::map<int, int>* types,
               const std::vector<std::string>* items)
      : QStyledItemDelegate(grid), grid_(grid), id_(id), types_(types), items_(items) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    int row = index.row() + 1, column = index.column() + 1;
    grid_->editRow = row;
    grid_->editColumn = column;
    DispatchEvent(id_, EventKind::GridEditBegun);
    QWidget* editor = nullptr;
    auto type = types_->find(column);
    if (type != types_->end() && type->second == kColumnDropDownList) {
      auto* combo = new QComboBox(parent);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      for (const std::string& item : *items_) combo->addItem(ToQt(item));
      UnitId id = id_;
      connect(combo, &QComboBox::activated, combo, [combo, id, row, column](int i) {
        combo->setEditText(combo->itemText(i));
        DispatchEvent(id, EventKind::GridListItemChosen,
                      EventArgs{row, column, FromQt(combo->itemText(i))});
      });
      editor = combo;
    } else {
      editor = QStyledItemDelegate::createEditor(parent, option, index);
    }
    grid_->editor = editor;
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      combo->setEditText(index.data(Qt::EditRole).toString());
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      model->setData(index, combo->currentText(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  UnitGrid* grid_;
  UnitId id_;
  const std::map<int, int>* types_;
  const std::vector<std::string>* items_;
};

// A caption that does not fit one line of a narrow check box is broken into lines.
QString WrapCaption(const QString& text, const QFontMetrics& fm, int width, int height) {
  if (width <= 0 || fm.horizontalAdvance(text) <= width || height < 2 * fm.lineSpacing())
    return text;
  QString out, line;
  for (QChar c : text) {
    if (!line.isEmpty() && fm.horizontalAdvance(line + c) > width) {
      out += line + QLatin1Char('\n');
      line.clear();
    }
    line += c;
  }
  return out + line;
}

Qt::Alignment AlignmentOf(int mode) {
  switch (mode) {
    case 1:
      return Qt::AlignLeft | Qt::AlignVCenter;
    case 3:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignCenter;
  }
}

}  // namespace

QString ToQt(const std::string& gbk) {
  return QString::fromStdString(Utf8FromSystem(gbk));
}
std::string FromQt(const QString& text) {
  return SystemText(text.toStdString());
}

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

void InstallQtRuntime(int argc, char** argv) {
  // Lives for the whole process; the toolkit may still use it while the process ends.
  g_qt = new QtRuntime(argc, argv);
  InstallRuntime(g_qt);
}

QtRuntime& InstalledQtRuntime() {
  return *g_qt;
}

QtRuntime::QtRuntime(int argc, char** argv) : argc_(argc), argv_(argv) {}
QtRuntime::~QtRuntime() = default;

QtRuntime::Unit& QtRuntime::U(UnitId id) {
  if (id < 0 || id >= static_cast<int>(units_.size()) || !units_[id]) {
    std::fprintf(stderr, "tollvane: no unit %d\n", id);
    std::abort();
  }
  return *units_[id];
}
const QtRuntime::Unit& QtRuntime::U(UnitId id) const {
  return const_cast<QtRuntime*>(this)->U(id);
}

QWidget* QtRuntime::Widget(UnitId unit) const {
  if (unit < 0 || unit >= static_cast<int>(units_.size())) return nullptr;
  return units_[unit]->widget;
}

QAction* QtRuntime::ToolAction(UnitId toolbar, int position) const {
  const Unit& u = U(toolbar);
  return position >= 0 && position < static_cast<int>(u.actions.size()) ? u.actions[position]
                                                                        : nullptr;
}

void QtRuntime::Start() {
  // Without any display the toolkit would abort; the window then counts as not buildable.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool display = (platform && *platform) || (x11 && *x11) || (wayland && *wayland);
  if (!app_ && display) {
    app_ = new QApplication(argc_, argv_);
    app_->setQuitOnLastWindowClosed(false);
    app_->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    app_->setFont(font);
    translator_ = new QTranslator(app_);
    if (translator_->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      app_->installTranslator(translator_);
  }
  // The program folder is where the executable lies; relative paths resolve there.
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string(argv_[0]);
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (::chdir(dir.c_str()) != 0) std::perror("tollvane: program folder");
  SetProgramLocation(dir, name);
}

QWidget* QtRuntime::ParentWidget(UnitId unit) const {
  const Unit& u = U(unit);
  const Unit& p = U(u.design.parent);
  if (p.design.type == UnitType::Tab)
    return static_cast<QTabWidget*>(p.widget.data())->widget(u.design.page);
  return p.widget;
}

void QtRuntime::ApplyCaption(Unit& u) {
  QString text = ToQt(u.caption);
  switch (u.design.type) {
    case UnitType::Window:
      u.widget->setWindowTitle(text);
      break;
    case UnitType::Button:
      static_cast<QPushButton*>(u.widget.data())->setText(text);
      break;
    case UnitType::CheckBox: {
      auto* box = static_cast<QCheckBox*>(u.widget.data());
      QStyle* st = box->style();
      int indicator = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                      st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
      // A caption broken into lines gets a font small enough for all of its lines.
      QFont font = QApplication::font();
      QString shown = text;
      for (int px = font.pixelSize(); px >= 8; --px) {
        font.setPixelSize(px);
        QFontMetrics fm(font);
        shown = WrapCaption(text, fm, u.rect.width - indicator - 2, u.rect.height);
        int lines = shown.count(QLatin1Char('\n')) + 1;
        if (lines == 1 || lines * fm.lineSpacing() <= u.rect.height - 4) break;
      }
      box->setFont(font);
      box->setText(shown);
      break;
    }
    case UnitType::Label:
    case UnitType::TransLabel:
      static_cast<QLabel*>(u.widget.data())->setText(text);
      break;
    case UnitType::GroupBox:
      static_cast<QGroupBox*>(u.widget.data())->setTitle(text);
      break;
    case UnitType::EditBox:
      if (auto* e = qobject_cast<QLineEdit*>(u.widget.data())) e->setText(text);
      if (auto* e = qobject_cast<QPlainTextEdit*>(u.widget.data())) e->setPlainText(text);
      break;
    default:
      break;
  }
}

void QtRuntime::CreateUnit(UnitId id, const UnitSpec& design) {
  Unit& u = *units_[id];
  QWidget* parent = id == 0 ? nullptr : ParentWidget(id);
  QWidget* w = nullptr;
  switch (design.type) {
    case UnitType::Window: {
      auto* main = new MainWidget(this);
      main->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
      main->setFixedSize(design.rect.width, design.rect.height);
      main->setWindowIcon(ProgramIcon());
      main->installEventFilter(this);
      w = main;
      break;
    }
    case UnitType::Button: {
      auto* b = new QPushButton(parent);
      connect(b, &QPushButton::clicked, this,
              [id] { DispatchEvent(id, EventKind::ButtonClicked); });
      w = b;
      break;
    }
    case UnitType::CheckBox: {
      auto* b = new QCheckBox(parent);
      // clicked comes after the mark changed, and only from the operator.
      connect(b, &QCheckBox::clicked, this,
              [id] { DispatchEvent(id, EventKind::CheckBoxClicked); });
      w = b;
      break;
    }
    case UnitType::ComboBox: {
      auto* c = new UnitComboBox(id, parent);
      c->setEditable(false);
      for (const std::string& item : design.items) c->addItem(ToQt(item));
      c->setCurrentIndex(-1);
      c->setMaxVisibleItems(12);
      // Writes block the signals, so a change seen here is the operator's.
      connect(c, &QComboBox::currentIndexChanged, this,
              [id] { DispatchEvent(id, EventKind::ComboBoxSelChanged); });
      w = c;
      break;
    }
    case UnitType::EditBox:
      if (design.multiLine) {
        w = new QPlainTextEdit(parent);
      } else {
        w = new QLineEdit(parent);
      }
      break;
    case UnitType::Label:
    case UnitType::TransLabel: {
      auto* l = new QLabel(parent);
      l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      w = l;
      break;
    }
    case UnitType::GroupBox:
      w = new QGroupBox(parent);
      break;
    case UnitType::Tab: {
      auto* t = new QTabWidget(parent);
      for (int i = 0; i < design.pageCount; ++i) t->addTab(new QWidget, QString());
      t->tabBar()->hide();  // pages carry no captions; the program switches them
      w = t;
      break;
    }
    case UnitType::ToolBar: {
      auto* bar = new QToolBar(parent);
      bar->setMovable(false);
      bar->setFloatable(false);
      bar->setIconSize(QSize(32, 32));
      bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
      for (size_t i = 0; i < design.tools.size(); ++i) {
        const ToolButtonSpec& t = design.tools[i];
        if (t.kind == ToolButtonKind::Separator) {
          u.actions.push_back(bar->addSeparator());
          continue;
        }
        QAction* a = bar->addAction(ToolImage(QString::fromStdString(t.image)), ToQt(t.caption));
        a->setCheckable(t.kind == ToolButtonKind::CheckGroup);
        int pos = static_cast<int>(i);
        connect(a, &QAction::triggered, this, [id, pos] { ToolButtonClicked(id, pos); });
        u.actions.push_back(a);
      }
      w = bar;
      break;
    }
    case UnitType::StatusBar: {
      auto* bar = new QWidget(parent);
      int left = 0;
      for (const StatusPartSpec& p : design.parts) {
        auto* l = new QLabel(bar);
        l->setGeometry(left, 0, p.width, design.rect.height);
        if (p.border) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setText(ToQt(p.text));
        u.parts.push_back(l);
        u.partTexts.push_back(p.text);
        left += p.width;
      }
      w = bar;
      break;
    }
    case UnitType::EGrid: {
      auto* g = new UnitGrid(id, parent);
      g->setItemDelegate(new GridDelegate(g, id, &u.columnTypes, &u.listItems));
      g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
      g->setRowCount(0);
      g->setColumnCount(0);
      g->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
      g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      g->verticalHeader()->setMinimumSectionSize(16);
      g->verticalHeader()->setDefaultSectionSize(20);
      g->horizontalHeader()->setFixedHeight(20);
      g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
      g->horizontalHeader()->setHighlightSections(false);
      g->verticalHeader()->setHighlightSections(false);
      g->setSelectionMode(QAbstractItemView::SingleSelection);
      connect(g, &QTableWidget::currentCellChanged, this,
              [id] { DispatchEvent(id, EventKind::GridCursorChanged); });
      w = g;
      break;
    }
    case UnitType::Timer: {
      auto* t = new QTimer(U(0).widget);
      connect(t, &QTimer::timeout, this, [id] { DispatchEvent(id, EventKind::TimerElapsed); });
      u.timer = t;
      break;
    }
    case UnitType::MediaPlay:
    case UnitType::CommonDlg:
      break;  // no place on screen
  }
  u.widget = w;
  if (!w) return;
  if (id != 0) {
    w->setGeometry(design.rect.left, design.rect.top, design.rect.width, design.rect.height);
    w->setVisible(design.shown);
  }
  ApplyCaption(u);

  bool endpoint = design.type == UnitType::Window;
  for (const EventBinding& b : design.events)
    endpoint = endpoint || b.kind == EventKind::LabelNotify;
  if (endpoint) {
    u.endpoint = MakeUnitHandle(id);
    u.endpointFd = OpenEndpoint(u.endpoint);
    if (u.endpointFd >= 0) {
      u.notifier = new QSocketNotifier(u.endpointFd, QSocketNotifier::Read, w);
      connect(u.notifier, &QSocketNotifier::activated, this, [this, id] {
        int message = 0, first = 0, second = 0;
        if (!ReceiveEndpointMessage(U(id).endpointFd, &message, &first, &second)) return;
        if (message == kLabelToggleMessage && U(id).design.type == UnitType::Label)
          DispatchEvent(id, EventKind::LabelNotify, EventArgs{first, second, {}});
      });
    }
  }
}

bool QtRuntime::BuildWindow(const WindowTemplate& tpl) {
  if (!app_) return false;
  if (built_) Teardown();
  units_.clear();
  for (const UnitSpec& s : tpl.units) {
    auto u = std::make_unique<Unit>();
    u->design = s;
    u->visible = s.type == UnitType::Window ? false : s.shown;
    u->caption = s.caption;
    u->rect = s.rect;
    units_.push_back(std::move(u));
  }
  for (size_t i = 0; i < tpl.units.size(); ++i) CreateUnit(static_cast<UnitId>(i), tpl.units[i]);
  if (!U(0).widget || U(0).endpointFd < 0) {
    // Without its endpoint the window could not be found by its handle.
    Teardown();
    return false;
  }
  built_ = true;
  PlaceStatusBars();
  return true;
}

void QtRuntime::Teardown() {
  for (auto& u : units_) {
    if (u->timer) u->timer->stop();
    if (u->notifier) u->notifier->setEnabled(false);
    CloseEndpoint(u->endpoint, u->endpointFd);
    u->endpointFd = -1;
  }
  if (tray_) {
    tray_->hide();
    tray_->deleteLater();
    tray_ = nullptr;
  }
  if (!units_.empty() && units_[0]->widget) {
    units_[0]->widget->hide();
    units_[0]->widget->deleteLater();
  }
  built_ = false;
}

void QtRuntime::DestroyWindow() {
  if (!built_ || destroying_) return;
  destroying_ = true;
  DispatchEvent(0, EventKind::WindowDestroying);
  Teardown();
  destroying_ = false;
  QCoreApplication::exit(0);
}

void QtRuntime::RunLoop() {
  if (built_) app_->exec();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtRuntime::EndProcess(int code) {
  // The sockets must not outlive the process; the widgets go with it.
  for (auto& u : units_) {
    CloseEndpoint(u->endpoint, u->endpointFd);
    u->endpointFd = -1;
  }
  if (tray_) tray_->hide();
  std::fflush(nullptr);
  std::exit(code);
}

void QtRuntime::ProcessFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

DateTime QtRuntime::Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void QtRuntime::Delay(int ms) {
  QThread::msleep(static_cast<unsigned long>(ms));
}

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

bool QtRuntime::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && built_ && watched == U(0).widget)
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

void QtRuntime::SetPartText(UnitId bar, int part, const std::string& text) {
  Unit& u = U(bar);
  if (part < 0 || part >= static_cast<int>(u.parts.size())) return;
  u.partTexts[part] = text;
  if (u.parts[part]) u.parts[part]->setText(ToQt(text));
}
std::string QtRuntime::PartText(UnitId bar, int part) {
  Unit& u = U(bar);
  return part >= 0 && part < static_cast<int>(u.partTexts.size()) ? u.partTexts[part]
                                                                  : std::string();
}

bool QtRuntime::CheckBoxChecked(UnitId box) {
  auto* b = qobject_cast<QCheckBox*>(U(box).widget.data());
  return b && b->isChecked();
}
void QtRuntime::SetCheckBoxChecked(UnitId box, bool checked) {
  if (auto* b = qobject_cast<QCheckBox*>(U(box).widget.data())) {
    QSignalBlocker block(b);
    b->setChecked(checked);
  }
}

static QComboBox* Combo(QWidget* w) {
  return qobject_cast<QComboBox*>(w);
}

int QtRuntime::ComboIndex(UnitId box) {
  QComboBox* c = Combo(U(box).widget);
  return c ? c->currentIndex() : -1;
}
void QtRuntime::SetComboIndex(UnitId box, int index) {
  if (QComboBox* c = Combo(U(box).widget)) {
    QSignalBlocker block(c);
    c->setCurrentIndex(index);
  }
}
int QtRuntime::ComboCount(UnitId box) {
  QComboBox* c = Combo(U(box).widget);
  return c ? c->count() : 0;
}
std::string QtRuntime::ComboItem(UnitId box, int index) {
  QComboBox* c = Combo(U(box).widget);
  return c ? FromQt(c->itemText(index)) : std::string();
}
void QtRuntime::ComboAdd(UnitId box, const std::string& text) {
  if (QComboBox* c = Combo(U(box).widget)) {
    QSignalBlocker block(c);
    int index = c->currentIndex();
    c->addItem(ToQt(text));
    c->setCurrentIndex(index);  // adding to an empty list selects nothing
  }
}
void QtRuntime::ComboClear(UnitId box) {
  if (QComboBox* c = Combo(U(box).widget)) {
    QSignalBlocker block(c);
    c->clear();
  }
}

static QTableWidget* Table(QWidget* w) {
  return qobject_cast<QTableWidget*>(w);
}

int QtRuntime::GridRows(UnitId g) {
  QTableWidget* t = Table(U(g).widget);
  return t ? t->rowCount() + 1 : 1;
}
void QtRuntime::SetGridRows(UnitId g, int rows) {
  if (QTableWidget* t = Table(U(g).widget)) {
    QSignalBlocker block(t);
    t->setRowCount(rows - 1);
    // Fixed cells without a text stay empty rather than showing their numbers.
    for (int r = 0; r < rows - 1; ++r)
      if (!t->verticalHeaderItem(r)) t->setVerticalHeaderItem(r, new QTableWidgetItem);
  }
}
int QtRuntime::GridColumns(UnitId g) {
  QTableWidget* t = Table(U(g).widget);
  return t ? t->columnCount() + 1 : 1;
}
void QtRuntime::SetGridColumns(UnitId g, int columns) {
  if (QTableWidget* t = Table(U(g).widget)) {
    QSignalBlocker block(t);
    t->setColumnCount(columns - 1);
    for (int c = 0; c < columns - 1; ++c)
      if (!t->horizontalHeaderItem(c)) t->setHorizontalHeaderItem(c, new QTableWidgetItem);
  }
}
void QtRuntime::SetColumnWidth(UnitId g, int column, int width) {
  QTableWidget* t = Table(U(g).widget);
  if (!t) return;
  if (column == 0) {
    t->verticalHeader()->setFixedWidth(width);
  } else {
    t->setColumnWidth(column - 1, width);
  }
}

// Row 0 is the header row and column 0 the label column; (0, 0) is the corner.
static QTableWidgetItem* GridItem(QTableWidget* t, int row, int column, bool create) {
  QTableWidgetItem* item = nullptr;
  if (row == 0) {
    item = t->horizontalHeaderItem(column - 1);
    if (!item && create) t->setHorizontalHeaderItem(column - 1, item = new QTableWidgetItem);
  } else if (column == 0) {
    item = t->verticalHeaderItem(row - 1);
    if (!item && create) t->setVerticalHeaderItem(row - 1, item = new QTableWidgetItem);
  } else {
    item = t->item(row - 1, column - 1);
    if (!item && create) t->setItem(row - 1, column - 1, item = new QTableWidgetItem);
  }
  return item;
}

void QtRuntime::SetCellAlignment(UnitId g, int row, int column, int mode) {
  QTableWidget* t = Table(U(g).widget);
  if (!t || (row == 0 && column == 0)) return;
  GridItem(t, row, column, true)->setTextAlignment(AlignmentOf(mode));
}
void QtRuntime::SetCell(UnitId g, int row, int column, const std::string& text) {
  QTableWidget* t = Table(U(g).widget);
  if (!t) return;
  if (row == 0 && column == 0) {
    U(g).corner = text;
    return;
  }
  QSignalBlocker block(t);
  GridItem(t, row, column, true)->setText(ToQt(text));
}
std::string QtRuntime::Cell(UnitId g, int row, int column) {
  QTableWidget* t = Table(U(g).widget);
  if (!t) return {};
  if (row == 0 && column == 0) return U(g).corner;
  QTableWidgetItem* item = GridItem(t, row, column, false);
  return item ? FromQt(item->text()) : std::string();
}
int QtRuntime::CursorRow(UnitId g) {
  QTableWidget* t = Table(U(g).widget);
  return t && t->currentRow() >= 0 && t->currentColumn() >= 0 ? t->currentRow() + 1 : -1;
}
int QtRuntime::CursorColumn(UnitId g) {
  QTableWidget* t = Table(U(g).widget);
  return t && t->currentRow() >= 0 && t->currentColumn() >= 0 ? t->currentColumn() + 1 : -1;
}
void QtRuntime::SetCursor(UnitId g, int row, int column) {
  if (auto* grid = dynamic_cast<UnitGrid*>(U(g).widget.data())) grid->CloseOpenEditor();
  if (QTableWidget* t = Table(U(g).widget)) {
    QSignalBlocker block(t);
    t->setCurrentCell(row - 1, column - 1);
  }
}
void QtRuntime::SetColumnType(UnitId g, int column, int kind) {
  U(g).columnTypes[column] = kind;
}
void QtRuntime::AddListItem(UnitId g, const std::string& text) {
  U(g).listItems.push_back(text);
}

int QtRuntime::TimerPeriod(UnitId timer) {
  return U(timer).period;
}
void QtRuntime::SetTimerPeriod(UnitId timer, int ms) {
  Unit& u = U(timer);
  u.period = ms;
  if (!u.timer) return;
  if (ms == 0) {
    u.timer->stop();
  } else {
    u.timer->start(ms);
  }
}

void QtRuntime::CloseGridEditors() {
  for (auto& u : units_)
    if (auto* grid = dynamic_cast<UnitGrid*>(u->widget.data())) grid->CloseOpenEditor();
}

QWidget* QtRuntime::GridEditor(UnitId grid) const {
  auto* g = dynamic_cast<UnitGrid*>(U(grid).widget.data());
  return g ? g->editor.data() : nullptr;
}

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

}  // namespace tvplat::qt
