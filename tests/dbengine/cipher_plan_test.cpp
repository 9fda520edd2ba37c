// A password-protected plan: the commands see plain values, the disk only enciphered bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "dbengine/commands.h"
#include "dbengine/database_list.h"
#include "dbengine/errors.h"
#include "engine_test_support.h"
#include "resources/default_plan.h"

namespace tvdb {
namespace {

using namespace fixture;

// The password mixes Chinese characters and digits, so the tests also cover keys with bytes beyond
// ASCII.
const std::string kPassword = "打铃2024";

// The first 60 records of the built-in plan, enciphered under kPassword.
DataFileLayout ProtectedPlan() {
  DataFileLayout fileLayout;
  fileLayout.password = kPassword;
  fileLayout.recordCounter = tvapp::kPlanRecordCounter;
  fileLayout.recordSize = tvapp::kPlanRecordSize;
  // Each entry gives name, type, offset and width. The text fields follow one another without gaps
  // (8 + 8 = 16, 16 + 200 = 216, 216 + 40 = 256), and the first four bytes of a record belong to
  // no field. The written-fields test repeats these offsets.
  fileLayout.fields = {{"星期", IntField, 4, 0},
                       {"时间", TextField, 8, 8},
                       {"音乐", TextField, 16, 200},
                       {"持续秒", TextField, 216, 40},
                       {"打铃事件名称", TextField, 256, 60}};
  const auto& plan = tvapp::DefaultPlanDatabase();
  for (int r = 0; r < 60; ++r) {
    const auto at = plan.begin() + tvapp::kPlanDataStart + r * tvapp::kPlanRecordSize;
    fileLayout.records.emplace_back(at, at + tvapp::kPlanRecordSize);
  }
  return fileLayout;
}

class ProtectedPlanTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteDataFile(path, ProtectedPlan()); }
  void TearDown() override {
    // The list of open databases and the last error outlive a test, so both are cleared for the
    // next one.
    OpenDatabases().CloseAllDatabases();
    DbLastError() = 0;
  }
  bool Open(const TypedValue& password) {
    // The password is the sixth argument; the four before it are left empty.
    return OpenDatabase({TypedValue::Text(path), {}, {}, {}, {}, password});
  }
  TempDir dir;
  std::string path = dir.File("locked.edb");
};

TEST_F(ProtectedPlanTest, OpensOnlyWithItsPassword) {
  EXPECT_FALSE(Open({}));
  EXPECT_EQ(DbLastError(), DbErrPassword);
  EXPECT_FALSE(Open(TypedValue::Text("打铃2025")));
  EXPECT_EQ(DbLastError(), DbErrPassword);
  {
    // A password of "?" asks the prompt. Here it gives no answer, which must end in the same error
    // as a wrong password.
    ScriptedPasswords prompt({std::nullopt});
    EXPECT_FALSE(Open(TypedValue::Text("?")));
    EXPECT_EQ(DbLastError(), DbErrPassword);
  }
  {
    ScriptedPasswords prompt({std::string("wrong"), kPassword});
    ASSERT_TRUE(Open(TypedValue::Text("?")));
    // The wrong answer must lead to a second question, not to a failed open.
    EXPECT_EQ(prompt.messages.size(), 2u);
  }
  EXPECT_EQ(GetRecordCount(), 60);
  ASSERT_TRUE(GotoRecord(TypedValue::Int(1)));
  EXPECT_EQ(ReadField(TypedValue::Text("打铃事件名称")).text, "起床铃声");
  CloseDatabase();
  ASSERT_TRUE(Open(TypedValue::Text(kPassword)));
  // No GotoRecord comes first: opening must already place the database on the first record.
  EXPECT_EQ(ReadField(TypedValue::Int(2)).text, "06:00:00");
}

TEST_F(ProtectedPlanTest, WrittenFieldsReadBackAndStayEnciphered) {
  ASSERT_TRUE(Open(TypedValue::Text(kPassword)));
  // Rows 41 to 50 of weekday 1 are empty: fill every field of them.
  DataFileLayout expected = ProtectedPlan();
  ASSERT_TRUE(GotoRecord(TypedValue::Int(41)));
  // Record numbers start at 1 and r at 0, so r = 40 is record 41. Two-digit values of r also keep
  // the time at exactly the field's 8 bytes.
  for (int r = 40; r < 50; ++r) {
    const std::string n = std::to_string(r);
    const std::string time = "22:" + n + ":00";
    const std::string music = "/音乐/铃声" + n + ".mp3";
    const std::string event = "晚间事件" + n;
    ASSERT_TRUE(WriteField(TypedValue::Int(1), TypedValue::Int(r)));
    ASSERT_TRUE(WriteField(TypedValue::Int(2), TypedValue::Text(time)));
    ASSERT_TRUE(WriteField(TypedValue::Int(3), TypedValue::Text(music)));
    ASSERT_TRUE(WriteField(TypedValue::Int(4), TypedValue::Text(n)));
    ASSERT_TRUE(WriteField(TypedValue::Int(5), TypedValue::Text(event)));
    EXPECT_EQ(ReadField(TypedValue::Int(1)).integer, r);
    EXPECT_EQ(ReadField(TypedValue::Int(2)).text, time);
    EXPECT_EQ(ReadField(TypedValue::Int(3)).text, music);
    EXPECT_EQ(ReadField(TypedValue::Int(4)).text, n);
    EXPECT_EQ(ReadField(TypedValue::Int(5)).text, event);
    // The same values go into the model. Only the new bytes are put there, so the comparison below
    // relies on the rest of these rows being empty already.
    Bytes& rec = expected.records[r];
    Put(rec, 4, Le32(r));
    Put(rec, 8, time);
    Put(rec, 16, music);
    Put(rec, 216, n);
    Put(rec, 256, event);
    // Without an argument this moves on by one record; after the last pass it lands on record 51,
    // still within the 60.
    ASSERT_TRUE(SkipRecords());
  }
  CloseDatabase();
  // On disk: exactly the enciphered image of the plain file with those values.
  const Bytes disk = ReadBytes(path);
  EXPECT_EQ(disk, BuildDataFile(expected));
  // This makes sure the expected image is itself enciphered, as the comparison above would also
  // hold for two plain files.
  EXPECT_NE(disk, PlainImage(expected));
  const std::string probe = "晚间事件4";
  // All ten events, 40 to 49, begin with this text, so one search covers them all.
  EXPECT_EQ(std::search(disk.begin(), disk.end(), probe.begin(), probe.end()), disk.end());
}

}  // namespace
}  // namespace tvdb
