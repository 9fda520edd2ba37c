/*
 * Runs the database commands on temporary files: a copy of the built-in plan, and a small file
 * with a field for each kind of value. OpenDatabase puts a database into the shared list and makes
 * it current, and the record and field commands then work on that one. A command leaves its
 * outcome in DbLastError, which the next command replaces, so the error is checked straight after
 * the call. Misuses that end the process are run in a child process and recognised by exit code
 * and message.
 */
#include "dbengine/commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dbengine/database_list.h"
#include "dbengine/engine_file.h"
#include "dbengine/errors.h"
#include "dbengine/internal_fault.h"
#include "engine_test_support.h"
#include "platform/native_path.h"
#include "resources/default_plan.h"

namespace tvdb {
namespace {

using namespace fixture;

TypedValue Text(const std::string& t) {
  return TypedValue::Text(t);
}
TypedValue Int(int32_t n) {
  return TypedValue::Int(n);
}
TypedValue Dbl(double x) {
  return TypedValue::Real(TypeDouble, x);
}

// The fault text as standard error shows it.
std::string Shown(const std::string& gbk) {
  // EXPECT_EXIT searches the child's standard error with this text as a regular expression, so it
  // has to be in the same encoding, but it may be just a part of the output.
  return tvplat::Utf8FromSystem(gbk);
}

class Commands : public ::testing::Test {
 protected:
  // The list of open databases and the last error are shared by the whole process and would leak
  // into the next test. TearDown runs before dir is destroyed, so the files are closed before
  // their folder goes.
  void TearDown() override {
    OpenDatabases().CloseAllDatabases();
    DbLastError() = 0;
  }
  std::string Plan(const std::string& name = "plan.edb") {
    const std::string path = dir.File(name);
    WriteBytes(path, tvapp::DefaultPlanDatabase());
    return path;
  }
  std::string AllKinds() {
    const std::string path = dir.File("kinds.edb");
    WriteDataFile(path, AllKindsLayout());
    return path;
  }
  TempDir dir;
};

TEST_F(Commands, WeekdayRoundTripOnTheBuiltInPlan) {
  ASSERT_TRUE(OpenDatabase(Plan()));
  EXPECT_EQ(GetRecordCount(), 360);
  // Records are numbered from 1 here, so the 50 rows are records 151 to 200, and rows 10 and 11
  // are records 160 and 161.
  ASSERT_TRUE(GotoRecord(Int(151)));  // weekday 4
  for (int row = 1; row <= 50; ++row) {
    const TypedValue time = ReadField(Text("时间"));
    ASSERT_EQ(time.type, TypeText);
    if (row == 10) {
      EXPECT_EQ(ReadField(Int(3)).text, "假");
    }
    if (row == 11) {
      EXPECT_EQ(time.text, "06:00:00");
    }
    ASSERT_TRUE(WriteField(Int(5), Text("事件" + std::to_string(row))));
    // The move after row 50 leads to record 201, so the test has to go back to 200 before it reads
    // the last text.
    ASSERT_TRUE(SkipRecords());
  }
  ASSERT_TRUE(GotoRecord(Int(200)));
  // Written by number as field 5 and read by name, so both ways must lead to the same field.
  EXPECT_EQ(ReadField(Text("打铃事件名称")).text, "事件50");
  EXPECT_EQ(ReadField(Int(1)).integer, 4);  // 星期 as stored
  EXPECT_EQ(ReadField(Int(1)).type, TypeInt);
  EXPECT_EQ(DbLastError(), 0);
}

// currentRecord counts from 0, one less than the number given. Numbers below 1 and an absent value
// go to the first record, 100000 goes to the last (359), and 7.9 is cut to 7, which is index 6.
// The smallest int32 is included because subtracting 1 from it would overflow.
TEST_F(Commands, RecordNumbersAreClamped) {
  ASSERT_TRUE(OpenDatabase(Plan()));
  const struct {
    TypedValue n;
    int current;
  } cases[] = {{Int(0), 0},
               {Int(-3), 0},
               {Int(100000), 359},
               {TypedValue(), 0},
               {Int(std::numeric_limits<int32_t>::min()), 0},
               {Dbl(7.9), 6}};
  Database* db = OpenDatabases().Current();
  for (const auto& c : cases) {
    EXPECT_TRUE(GotoRecord(c.n));
    EXPECT_EQ(db->currentRecord, c.current);
  }
  ASSERT_TRUE(GotoRecord(Int(360)));
  // Unlike GotoRecord, SkipRecords may stop one place past the last record, here 360; the next
  // step forward is refused.
  EXPECT_TRUE(SkipRecords());
  EXPECT_EQ(db->currentRecord, 360);
  // After the last record a text reads as empty, with the seek's error.
  const TypedValue past = ReadField(Int(2));
  EXPECT_EQ(past.type, TypeText);
  EXPECT_EQ(past.text, "");
  EXPECT_EQ(DbLastError(), DbErrBadSeek);
  EXPECT_FALSE(SkipRecords());
  EXPECT_EQ(DbLastError(), DbErrAfterLast);
  // 360 - 361 is -1, the place before the first record, which is still allowed. One more step back
  // fails.
  EXPECT_TRUE(SkipRecords(Int(-361)));
  EXPECT_FALSE(SkipRecords(Int(-1)));
  EXPECT_EQ(DbLastError(), DbErrBeforeFirst);
}

TEST_F(Commands, SkipByZeroReadsNoCount) {
  const std::string path = Plan();
  ASSERT_TRUE(OpenDatabase(path));
  // A second handle locks the byte at 16, so reading the record count would fail. Skipping by 0
  // must succeed without touching it.
  EngineFile other;
  ASSERT_EQ(other.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  ASSERT_EQ(other.LockRange(16, 1), 0);  // the count could not be read now
  EXPECT_TRUE(SkipRecords(Int(0)));
  EXPECT_EQ(DbLastError(), 0);
}

TEST_F(Commands, WithoutACurrentDatabase) {
  // The count is 0 here too, so the last error is what tells a missing database from an empty one.
  EXPECT_EQ(GetRecordCount(), 0);
  EXPECT_EQ(DbLastError(), DbErrNoCurrentDatabase);
  EXPECT_FALSE(GotoRecord(Int(1)));
  EXPECT_EQ(DbLastError(), DbErrNoCurrentDatabase);
  EXPECT_FALSE(SkipRecords());
  EXPECT_EQ(DbLastError(), DbErrNoCurrentDatabase);
  EXPECT_FALSE(WriteField(Int(1), Int(1)));
  EXPECT_EQ(DbLastError(), DbErrDatabaseNotOpen);
  // Even a field of a wrong kind is only an error when there is no database to write to.
  EXPECT_FALSE(WriteField(TypedValue::Logical(true), Int(1)));
  EXPECT_EQ(DbLastError(), DbErrDatabaseNotOpen);
  // Closing a name that is not open is no error, and it resets the error left by the call before.
  CloseDatabase(Text("nothing"));
  EXPECT_EQ(DbLastError(), 0);
  EXPECT_FALSE(OpenDatabase(dir.File("none")));
  EXPECT_EQ(DbLastError(), DbErrFileNotFound);
  CloseDatabase();
  EXPECT_EQ(DbLastError(), 0);
}

// The arguments go by position: path, alias, read-only, share, one that is ignored, password, then
// index names. An absent value keeps the default, so the lists are padded with absent values to
// reach the later places.
TEST_F(Commands, OpenArguments) {
  const std::string path = Plan();
  // Share 0 means exclusive: nobody else may open the file.
  ASSERT_TRUE(OpenDatabase({Text(path), TypedValue(), TypedValue(), Int(0)}));
  EngineFile other;
  EXPECT_EQ(other.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), CauseSharingViolation);
  CloseDatabase();
  // Share 1 and an absent share both let another handle open the file, even for writing.
  for (const TypedValue& share : {Int(1), TypedValue()}) {
    ASSERT_TRUE(OpenDatabase({Text(path), TypedValue(), TypedValue(), share}));
    EXPECT_EQ(other.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
    other.Close();
    CloseDatabase(Text(path));
    EXPECT_EQ(OpenDatabases().databases.size(), 0u);
  }
  // Read-only only for exactly 1; a password only when it is a text.
  ASSERT_TRUE(OpenDatabase({Text(path), Text("p"), TypedValue::Logical(true)}));
  EXPECT_FALSE(WriteField(Int(2), Text("x")));
  EXPECT_EQ(DbLastError(), DbErrAccessDenied);
  CloseDatabase(Text("P"));
  ASSERT_TRUE(OpenDatabase({Text(path), TypedValue(), Int(2)}));
  EXPECT_TRUE(WriteField(Int(2), Text("x")));
  CloseDatabase();
  const TypedValue a, b;
  EXPECT_TRUE(OpenDatabase({Text(path), a, b, a, Text("ignored"), Int(1234)}));
  CloseDatabase();
  // The same number given as a text does count as a password, and this file does not open with
  // one.
  EXPECT_FALSE(OpenDatabase({Text(path), a, b, a, a, Text("1234")}));
  EXPECT_EQ(DbLastError(), DbErrPassword);
  EXPECT_FALSE(OpenDatabase({Text(path), Text("9x")}));
  EXPECT_EQ(DbLastError(), DbErrBadAlias);
  // Index names: texts and arrays of texts; empty ones are skipped.
  EXPECT_TRUE(OpenDatabase({Text(path), a, b, a, a, a, Text(""), TypedValue::TextArray({"", ""})}));
  CloseDatabase();
  EXPECT_FALSE(OpenDatabase({Text(path), a, b, a, a, a, TypedValue::TextArray({"ix"})}));
  EXPECT_NE(DbLastError(), 0);
}

TEST_F(Commands, WriteFieldKindsAndConversions) {
  ASSERT_TRUE(OpenDatabase(AllKinds()));
  // One write: the value given, the expected result and error, and what a read must then return.
  // readBack is not looked at when ok is false.
  struct Case {
    const char* what;
    TypedValue field, value;
    bool ok;
    DbErrorCode error;
    TypedValue readBack;
  };
  const TypedValue none;
  // Numbers convert to the field's type: -2.9 is cut to -2, and -1 into a byte is 255. The float
  // 0.1 must arrive in a double as 0.1, not as the slightly larger number that plain widening
  // gives. Date-times, texts and logicals do not mix with numbers. An absent value writes zero or
  // an empty text.
  const Case cases[] = {
      {"int into double", Text("d"), Int(7), true, 0, Dbl(7)},
      {"float 0.1 into double", Text("d"), TypedValue::Real(TypeFloat, 0.1f), true, 0, Dbl(0.1)},
      {"double into int", Text("i"), Dbl(-2.9), true, 0, Int(-2)},
      {"int64 into int keeps the low bits", Text("i"), TypedValue::Of(TypeInt64, 0x100000005LL),
       true, 0, Int(5)},
      {"byte into short", Text("s"), TypedValue::Of(TypeByte, 200), true, 0,
       TypedValue::Of(TypeShort, 200)},
      {"int into byte", Text("b"), Int(-1), true, 0, TypedValue::Of(TypeByte, 255)},
      {"double into float", Text("f"), Dbl(0.1), true, 0, TypedValue::Real(TypeFloat, 0.1f)},
      {"double into date-time", Text("dt"), Dbl(1.5), false, DbErrValueType, none},
      {"date-time into date-time", Text("dt"), TypedValue::Real(TypeDateTime, 1.5), true, 0,
       TypedValue::Real(TypeDateTime, 1.5)},
      {"number into text", Text("t"), Int(5), false, DbErrValueType, none},
      {"text into number", Text("i"), Text("5"), false, DbErrValueType, none},
      {"logical into int", Text("i"), TypedValue::Logical(true), false, DbErrValueType, none},
      {"logical", Text("lg"), TypedValue::Logical(true), true, 0, TypedValue::Logical(true)},
      {"absent into text", Text("t"), none, true, 0, Text("")},
      {"absent into double", Text("d"), none, true, 0, Dbl(0)},
      {"sub pointer", Text("sp"), TypedValue::Of(TypeSubPointer, 77), true, 0,
       TypedValue::Of(TypeSubPointer, 77)},
      {"int64", Text("l"), TypedValue::Of(TypeInt64, -5), true, 0, TypedValue::Of(TypeInt64, -5)},
      {"text", Int(10), Text("long text that is cut"), true, 0, Text("long text that i")},
      {"by a double number", Dbl(3.7), Int(9), true, 0, Int(9)},
      {"field 0", Int(0), Int(1), false, DbErrNoSuchField, none},
      {"field 11", Int(11), Int(1), false, DbErrNoSuchField, none},
      {"unknown name", Text("zz"), Int(1), false, DbErrNoSuchField, none},
  };
  for (const Case& c : cases) {
    // The rows share one record, so the field is cleared first; otherwise a value left by an
    // earlier row could pass for a successful write.
    WriteField(c.field, TypedValue());
    EXPECT_EQ(WriteField(c.field, c.value), c.ok) << c.what;
    EXPECT_EQ(DbLastError(), c.error) << c.what;
    // Some refused rows name a field that does not exist, and reading such a field would end the
    // program.
    if (!c.ok) continue;
    const TypedValue got = ReadField(c.field);
    EXPECT_EQ(got.type, c.readBack.type) << c.what;
    EXPECT_EQ(got.integer, c.readBack.integer) << c.what;
    EXPECT_EQ(got.real, c.readBack.real) << c.what;
    EXPECT_EQ(got.text, c.readBack.text) << c.what;
  }
}

// Field 6 is one past the plan's last field. Writing there returns an error, whereas reading it
// ends the program. The whole file is compared to show that no byte of a neighbouring record was
// touched.
TEST_F(Commands, WritingFieldSixOfAPlanRecordChangesNothing) {
  const std::string path = Plan();
  ASSERT_TRUE(OpenDatabase(path));
  const Bytes before = ReadBytes(path);
  EXPECT_FALSE(WriteField(Int(6), Text("x")));
  EXPECT_EQ(DbLastError(), DbErrNoSuchField);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(Commands, LogicalByteTwoReadsTrue) {
  DataFileLayout fileLayout = AllKindsLayout(1);
  // Byte 32 of the record holds the logical field. A stored 2 must come back as exactly 1, and the
  // name LG finds the field whatever its case.
  fileLayout.records[0][32] = 2;
  WriteDataFile(dir.File("k.edb"), fileLayout);
  ASSERT_TRUE(OpenDatabase(dir.File("k.edb")));
  const TypedValue v = ReadField(Text("LG"));
  EXPECT_EQ(v.type, TypeLogical);
  EXPECT_EQ(v.integer, 1);
}

// EXPECT_EXIT runs its statement in a child process, so the database opened here is still open for
// the checks that follow.
TEST_F(Commands, MisusesEndTheProgram) {
  EXPECT_EXIT(ReadField(Int(1)), ::testing::ExitedWithCode(255),
              Shown("未指定当前数据库或者指定数据库未打开"));
  ASSERT_TRUE(OpenDatabase(Plan()));
  for (int n : {0, 6})
    EXPECT_EXIT(ReadField(Int(n)), ::testing::ExitedWithCode(255), Shown("指定字段不存在"));
  EXPECT_EXIT(ReadField(Text("无此字段")), ::testing::ExitedWithCode(255), Shown("指定字段不存在"));
  const std::string badKind = Shown("错误代码：11\n错误信息：所提供参数的数据类型不符合要求");
  // Kinds that cannot name a field. The kind is judged before a field is looked up, so the message
  // differs from the one for a missing field.
  for (const TypedValue& field :
       {TypedValue::Logical(true), TypedValue::Real(TypeDateTime, 1), TypedValue::Bytes({1}),
        TypedValue::Of(TypeSubPointer, 1), TypedValue()}) {
    EXPECT_EXIT(ReadField(field), ::testing::ExitedWithCode(255), badKind);
    EXPECT_EXIT(WriteField(field, Int(1)), ::testing::ExitedWithCode(255), badKind);
  }
}

}  // namespace
}  // namespace tvdb
