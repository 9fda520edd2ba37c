// The database password prompt. Its texts and try counter live here; a window system (or a
// test) supplies the modal showing through PasswordDialogPresenter.
#pragma once

#include <string>

namespace tvdb {

// Showings of the prompt an open allows before it gives up.
constexpr int kPromptTries = 3;

struct PasswordDialogTexts {
  std::string title;    // "密码输入"
  std::string prompt;   // "请输入数据库访问密码："
  std::string message;  // the retry message, empty on the first showing
  std::string ok;       // "确认(&O)"
  std::string cancel;   // "取消(&C)"
};

class PasswordDialogPresenter {
 public:
  virtual ~PasswordDialogPresenter() = default;
  // Shows the dialog modally with an empty masked edit field. True for OK, with the text.
  virtual bool Present(const PasswordDialogTexts& texts, std::string* typed) = 0;
};

// The presenter every open uses; none means every showing is cancelled.
void SetPasswordDialogPresenter(PasswordDialogPresenter* presenter);
PasswordDialogPresenter* GetPasswordDialogPresenter();

class PasswordDialog {
 public:
  PasswordDialog() = default;
  PasswordDialog(const PasswordDialog&) = delete;
  PasswordDialog& operator=(const PasswordDialog&) = delete;
  ~PasswordDialog();  // blanks the typed text before it is freed

  // The texts of the next showing, from the try counter.
  PasswordDialogTexts Texts() const;
  // True for OK; the typed text is then in TypedText().
  bool ShowModal();

  int tryCounter = 0;
  const std::string& TypedText() const { return typed_; }

 private:
  std::string typed_;
};

}  // namespace tvdb
