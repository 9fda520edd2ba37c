/*
 * Builds the prompt's texts, passes them to the installed presenter and keeps the text of the last
 * showing that ended in OK. The try counter is only read here, so the caller has to raise it
 * between showings.
 */
#include "dbengine/password_dialog.h"

#include <cstdio>

namespace tvdb {
namespace {

PasswordDialogPresenter* g_presenter = nullptr;

// Overwrites every byte with a space; through a volatile pointer so the stores stay.
void Blank(std::string& text) {
  volatile char* p = text.data();
  for (size_t k = 0; k < text.size(); ++k) p[k] = ' ';
}

}  // namespace

void SetPasswordDialogPresenter(PasswordDialogPresenter* presenter) {
  g_presenter = presenter;
}
PasswordDialogPresenter* GetPasswordDialogPresenter() {
  return g_presenter;
}

PasswordDialog::~PasswordDialog() {
  Blank(typed_);
}

PasswordDialogTexts PasswordDialog::Texts() const {
  PasswordDialogTexts t;
  t.title = "密码输入";
  t.prompt = "请输入数据库访问密码：";
  t.ok = "确认(&O)";
  t.cancel = "取消(&C)";
  // With a counter of 1 the message offers 3 - 1 = 2 more tries.
  if (tryCounter > 0) {
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, "密码错误，您还有 %d 次重新输入的机会。",
                  kPromptTries - tryCounter);
    t.message = buffer;
  }
  return t;
}

bool PasswordDialog::ShowModal() {
  PasswordDialogPresenter* presenter = g_presenter;
  if (presenter == nullptr) return false;
  std::string typed;
  const bool ok = presenter->Present(Texts(), &typed);
  if (ok) {
    // Blanked before the assignment, which may free the old buffer or overwrite only part of it. A
    // cancelled showing leaves the earlier text in place.
    Blank(typed_);
    typed_ = typed;
  }
  Blank(typed);
  return ok;
}

}  // namespace tvdb
