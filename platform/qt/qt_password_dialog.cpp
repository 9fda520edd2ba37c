// The engine's password prompt as a Qt dialog: title, prompt, a masked edit, the retry
// message, OK as the default button and Cancel, laid out as the engine's dialog design.
#include "platform/qt/qt_password_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "dbengine/password_dialog.h"
#include "platform/native_path.h"
#include "platform/qt/qt_unit.h"

namespace tvplat::qt {
namespace {

// The design's dialog units at its 9-point font: 1.5 pixels each way.
QRect Dlu(int left, int top, int width, int height) {
  // Integer division drops the half pixel: 15 units give 22 pixels, while the dialog's 222 by 80
  // gives 333 by 120.
  auto px = [](int d) { return d * 3 / 2; };
  return QRect(px(left), px(top), px(width), px(height));
}

// Overwrites the characters before the text is freed.
void Blank(QString& text) {
  text.fill(QLatin1Char(' '));
}
void Blank(std::string& text) {
  // Writing through volatile keeps the compiler from dropping stores to a string that is about to
  // be destroyed.
  volatile char* p = text.data();
  for (size_t k = 0; k < text.size(); ++k) p[k] = ' ';
}

// Keeps no state between prompts, so one instance serves them all; each Present builds its dialog
// afresh.
class QtPasswordPresenter : public tvdb::PasswordDialogPresenter {
 public:
  // Blocks until the dialog closes. typed is written only when the result is true, and an empty
  // entry confirmed with OK counts as accepted.
  bool Present(const tvdb::PasswordDialogTexts& texts, std::string* typed) override {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("PasswordDialog"));
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(ToQt(texts.title));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFixedSize(Dlu(0, 0, 222, 80).size());

    // The dialog is the parent of each control, so they are deleted with it when Present returns.
    auto* prompt = new QLabel(ToQt(texts.prompt), &dialog);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setGeometry(Dlu(7, 15, 94, 8));
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(30, 30));
    icon->setGeometry(Dlu(191, 8, 20, 20));
    auto* message = new QLabel(ToQt(texts.message), &dialog);
    message->setObjectName(QStringLiteral("message"));
    message->setGeometry(Dlu(7, 36, 208, 8));
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("password"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setGeometry(Dlu(107, 13, 78, 12));
    auto* ok = new QPushButton(ToQt(texts.ok), &dialog);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(Dlu(104, 56, 50, 17));
    ok->setDefault(true);
    auto* cancel = new QPushButton(ToQt(texts.cancel), &dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(Dlu(165, 56, 50, 17));
    // An auto-default button would take over the Return key when focused; with this off, Return
    // still presses OK.
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->availableGeometry();
      dialog.move(area.center() - dialog.rect().center());
    }
    edit->setFocus();
    // Runs a nested event loop, so timers keep firing while the prompt is open. Escape and the
    // close button end it as rejected.
    bool accepted = dialog.exec() == QDialog::Accepted;
    QString text = edit->text();
    // Emptied before text is blanked: QString buffers are shared, and filling one still in use
    // elsewhere would overwrite only a detached copy.
    edit->clear();
    if (accepted) {
      QByteArray utf8 = text.toUtf8();
      std::string native(utf8.constData(), static_cast<size_t>(utf8.size()));
      *typed = SystemText(native);
      Blank(native);
      utf8.fill(' ');
    }
    Blank(text);
    return accepted;
  }
};

}  // namespace

// The engine receives a pointer, so the presenter is static and outlives this call; calling again
// passes the same object.
void InstallPasswordDialog() {
  static QtPasswordPresenter presenter;
  tvdb::SetPasswordDialogPresenter(&presenter);
}

}  // namespace tvplat::qt
