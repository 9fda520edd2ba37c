// An enciphered plan opened through the engine's prompt mode ("?") with the real Qt dialog.
#include <gtest/gtest.h>

#include "dbengine/commands.h"
#include "dbengine/database_list.h"
#include "dbengine/errors.h"
#include "engine_test_support.h"
#include "platform/native_path.h"
#include "tests/platform/qt_password_driver.h"

namespace tvtest {
namespace {

using namespace tvdb;
using namespace tvdb::fixture;

// Used both to encipher the file and as the right answer typed into the dialog.
const std::string kPassword = "bell2024";

class QtPasswordDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartQtBackend(); }
  void SetUp() override {
    DataFileLayout fileLayout = SmallLayout();
    fileLayout.password = kPassword;
    WriteDataFile(path, fileLayout);
  }
  void TearDown() override {
    // Closed here because the TempDir member is destroyed only after TearDown. The open databases
    // and the last error outlive the fixture, so both are reset for the next test.
    OpenDatabases().CloseAllDatabases();
    DbLastError() = 0;
  }
  bool OpenWithPrompt() {
    // The "?" in the password's place asks for the prompt; the empty values between are arguments
    // left out.
    return OpenDatabase({TypedValue::Text(path), {}, {}, {}, {}, TypedValue::Text("?")});
  }
  TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  std::string path = dir.File("locked.edb");
  std::vector<PasswordShowing> seen;
};

TEST_F(QtPasswordDialog, AWrongPasswordAsksAgainWithTheTriesLeft) {
  // Queued before the open, which does not return until the dialogs are answered.
  AnswerPasswordDialogs({std::string("wrong"), kPassword}, &seen);
  ASSERT_TRUE(OpenWithPrompt());
  ASSERT_EQ(seen.size(), 2u);
  // The dialog's texts were recorded as UTF-8, while the literals here are GBK, hence the
  // conversion.
  EXPECT_EQ(tvplat::SystemText(seen[0].title), "密码输入");
  EXPECT_EQ(tvplat::SystemText(seen[0].prompt), "请输入数据库访问密码：");
  EXPECT_EQ(tvplat::SystemText(seen[0].ok), "确认(&O)");
  EXPECT_EQ(tvplat::SystemText(seen[0].cancel), "取消(&C)");
  EXPECT_TRUE(seen[0].masked);
  EXPECT_EQ(seen[0].message, "");
  EXPECT_EQ(tvplat::SystemText(seen[1].message), "密码错误，您还有 2 次重新输入的机会。");
  EXPECT_EQ(GetRecordCount(), 3);
}

TEST_F(QtPasswordDialog, CancelGivesThePasswordError) {
  AnswerPasswordDialogs({std::nullopt}, &seen);
  EXPECT_FALSE(OpenWithPrompt());
  EXPECT_EQ(DbLastError(), DbErrPassword);
  // A single showing proves that Cancel ends the prompt instead of using up one of the tries.
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace tvtest
