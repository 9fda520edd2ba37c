// Helpers shared by the tests of opening, records, the list and the commands.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "dbengine/password_dialog.h"

namespace tvdb::fixture {

// Answers password prompts from a script and remembers what each showing said; the presenter
// of every test that meets the prompt.
class ScriptedPasswords : public PasswordDialogPresenter {
 public:
  // An absent answer (std::nullopt) cancels that showing, after typing kTypedBeforeCancel;
  // past the script, every showing cancels.
  explicit ScriptedPasswords(std::deque<std::optional<std::string>> answers)
      : answers_(std::move(answers)) {
    SetPasswordDialogPresenter(this);
  }
  ~ScriptedPasswords() override { SetPasswordDialogPresenter(nullptr); }
  ScriptedPasswords(const ScriptedPasswords&) = delete;
  ScriptedPasswords& operator=(const ScriptedPasswords&) = delete;
  static constexpr const char* kTypedBeforeCancel = "typed, then cancelled";

  bool Present(const PasswordDialogTexts& texts, std::string* typed) override {
    EXPECT_TRUE(typed->empty()) << "the edit field starts empty";
    shown.push_back(texts);
    messages.push_back(texts.message);
    if (answers_.empty() || !answers_.front()) {
      if (!answers_.empty()) answers_.pop_front();
      *typed = kTypedBeforeCancel;
      return false;
    }
    *typed = *answers_.front();
    answers_.pop_front();
    return true;
  }
  std::vector<PasswordDialogTexts> shown;  // one per showing
  std::vector<std::string> messages;       // their messages

 private:
  std::deque<std::optional<std::string>> answers_;
};

// A file of every fixed-width kind and a text, n records of 64 bytes.
inline DataFileLayout AllKindsLayout(int n = 3) {
  DataFileLayout s;
  s.fields = {{"b", ByteField, 4, 0},         {"s", ShortField, 6, 0},
              {"i", IntField, 8, 0},          {"l", LongField, 12, 0},
              {"f", FloatField, 20, 0},       {"d", DoubleField, 24, 0},
              {"lg", LogicalField, 32, 0},    {"dt", DateTimeField, 36, 0},
              {"sp", SubPointerField, 44, 0}, {"t", TextField, 48, 16}};
  s.recordSize = 64;
  for (int k = 0; k < n; ++k) s.records.push_back(RecordBuilder(64, k + 1).bytes);
  s.recordCounter = n + 1;
  return s;
}

}  // namespace tvdb::fixture
