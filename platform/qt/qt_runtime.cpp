// The program on Qt: start, the units built from the template, the loop, clock and timers.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dbengine/internal_fault.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/program.h"
#include "platform/qt/images.h"
#include "platform/qt/qt_password_dialog.h"
#include "platform/qt/qt_unit.h"
#include "platform/qt/window_name.h"

namespace tvplat::qt {
namespace {

QtRuntime* g_qt = nullptr;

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

}  // namespace

QString ToQt(const std::string& gbk) {
  return QString::fromStdString(Utf8FromSystem(gbk));
}
std::string FromQt(const QString& text) {
  return SystemText(text.toStdString());
}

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
  // The window needs an X11 display (an X11 session, or XWayland in a Wayland one); without
  // one the toolkit would abort. A user started from a text console, over ssh or in a Wayland
  // session without XWayland is told so in one line (the terminal reads UTF-8), and the program
  // ends as when its window cannot be built. A platform the user names is left to the toolkit.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* x11 = std::getenv("DISPLAY");
  bool display = (platform && *platform) || (x11 && *x11);
  if (!app_ && !display) {
    std::fputs(reinterpret_cast<const char*>(
                   u8"tollvane: no X11 display (DISPLAY is not set): start it in an X11 desktop "
                   u8"session or under XWayland. / 没有 X11 显示（未设置 DISPLAY）：请在 X11 "
                   u8"桌面会话或 XWayland 下启动。\n"),
               stderr);
    std::_Exit(tvdb::kInternalFaultExitCode);
  }
  if (!app_ && display) {
    // A repaint flushed through shared memory makes the X server send a completion event,
    // which wakes the toolkit's event thread and then the loop once more: at idle, twice a
    // second for the status bar's clock and running time. The socket carries small repaints
    // as well. A value the user set is left as it is.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    app_ = new QApplication(argc_, argv_);
    app_->setQuitOnLastWindowClosed(false);
    KeepWindowNamesUtf8(app_);
    app_->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    app_->setFont(font);
    translator_ = new QTranslator(app_);
    if (translator_->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      app_->installTranslator(translator_);
    InstallPasswordDialog();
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
    case UnitType::Window:
      w = CreateMainWindow(design);
      break;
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
    case UnitType::ComboBox:
      w = CreateComboBox(id, parent);
      break;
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
    case UnitType::Tab:
      w = CreateTab(design, parent);
      break;
    case UnitType::ToolBar:
      w = CreateToolBar(id, parent);
      break;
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
    case UnitType::EGrid:
      w = CreateGrid(id, parent);
      break;
    case UnitType::Timer: {
      auto* t = new QTimer(U(0).widget);
      // A coarse timer may fire 5% early or late; a one-second countdown must tick each second.
      t->setTimerType(Qt::PreciseTimer);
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

  OpenUnitEndpoint(id);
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

}  // namespace tvplat::qt
