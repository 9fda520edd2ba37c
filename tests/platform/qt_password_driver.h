// Drives the Qt password dialog as the operator does, for a test that holds system texts and
// so cannot include Qt.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tvtest {

// What one showing of the dialog said (UTF-8).
struct PasswordShowing {
  std::string title, prompt, message, ok, cancel;
  bool masked = false;
};

// Starts the Qt backend once (QT_QPA_PLATFORM=offscreen).
void StartQtBackend();
// Answers the coming showings in turn: the text typed and Return, or for an absent answer a
// click on Cancel. Each showing is recorded into seen.
void AnswerPasswordDialogs(std::deque<std::optional<std::string>> answers,
                           std::vector<PasswordShowing>* seen);

}  // namespace tvtest
