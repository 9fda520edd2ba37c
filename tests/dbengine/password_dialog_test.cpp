// The password prompt's texts, try counter and the blanking of the typed text.
#include "dbengine/password_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <new>

#include "engine_test_support.h"

namespace tvdb {
namespace {

using fixture::ScriptedPasswords;

// The message follows tryCounter at the time of the call: 0 gives none, and 1 leaves 3 - 1 = 2
// tries.
TEST(PasswordDialog, TextsAndRetryMessages) {
  PasswordDialog d;
  PasswordDialogTexts t = d.Texts();
  EXPECT_EQ(t.title, "密码输入");
  EXPECT_EQ(t.prompt, "请输入数据库访问密码：");
  EXPECT_EQ(t.ok, "确认(&O)");
  EXPECT_EQ(t.cancel, "取消(&C)");
  EXPECT_EQ(t.message, "");
  d.tryCounter = 1;
  EXPECT_EQ(d.Texts().message, "密码错误，您还有 2 次重新输入的机会。");
  d.tryCounter = 2;
  EXPECT_EQ(d.Texts().message, "密码错误，您还有 1 次重新输入的机会。");
}

TEST(PasswordDialog, ThreeShowingsAsTheOpenMakesThem) {
  ScriptedPasswords p({std::string("one"), std::string("two"), std::nullopt});
  PasswordDialog d;
  EXPECT_TRUE(d.ShowModal());
  EXPECT_EQ(d.TypedText(), "one");
  // Counting failed tries is the caller's job; ShowModal only shows the message that fits the
  // counter.
  ++d.tryCounter;
  EXPECT_TRUE(d.ShowModal());
  EXPECT_EQ(d.TypedText(), "two");
  ++d.tryCounter;
  // The script's nullopt plays a cancel. TypedText still returns the older text, so only the
  // result of ShowModal tells the two outcomes apart.
  EXPECT_FALSE(d.ShowModal());
  EXPECT_EQ(d.TypedText(), "two") << "a cancel keeps what was typed before";
  ASSERT_EQ(p.shown.size(), 3u);
  EXPECT_EQ(p.shown[0].message, "");
  EXPECT_EQ(p.shown[1].message, "密码错误，您还有 2 次重新输入的机会。");
  EXPECT_EQ(p.shown[2].message, "密码错误，您还有 1 次重新输入的机会。");
}

TEST(PasswordDialog, NoPresenterCancels) {
  PasswordDialog d;
  EXPECT_FALSE(d.ShowModal());
  EXPECT_EQ(d.TypedText(), "");
}

// The dialog is built in a local buffer, so its bytes can still be inspected once the destructor
// has run.
TEST(PasswordDialog, DestructorBlanksTheTypedText) {
  ScriptedPasswords p({std::string("s3cr3t")});  // short: kept inside the object
  alignas(PasswordDialog) unsigned char storage[sizeof(PasswordDialog)];
  auto* d = new (storage) PasswordDialog();
  ASSERT_TRUE(d->ShowModal());
  const std::string before(reinterpret_cast<const char*>(storage), sizeof storage);
  // Without this check the test would pass emptily if the text were stored outside the object.
  ASSERT_NE(before.find("s3cr3t"), std::string::npos);
  d->~PasswordDialog();
  const std::string after(reinterpret_cast<const char*>(storage), sizeof storage);
  EXPECT_EQ(after.find("s3cr3t"), std::string::npos);
  // Six blanks, one for each typed character, show that the text was overwritten in place.
  EXPECT_NE(after.find("      "), std::string::npos);
}

}  // namespace
}  // namespace tvdb
