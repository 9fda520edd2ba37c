#include "dbengine/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "dbengine/database.h"
#include "dbengine/engine_file.h"
#include "engine_test_support.h"
#include "resources/default_plan.h"

namespace tvdb {
namespace {

using namespace fixture;

class Records : public ::testing::Test {
 protected:
  Database& OpenLayout(const DataFileLayout& fileLayout) {
    path = dir.File("r.edb");
    WriteDataFile(path, fileLayout);
    EXPECT_EQ(db.OpenDatabaseFiles(path, nullptr, false, 0, nullptr, nullptr), DbOk);
    return db;
  }
  Database& OpenPlan() {
    path = dir.File("plan.edb");
    WriteBytes(path, tvapp::DefaultPlanDatabase());
    EXPECT_EQ(db.OpenDatabaseFiles(path, nullptr, false, 0, nullptr, nullptr), DbOk);
    return db;
  }
  std::vector<uint8_t> Read(int number, DbErrorCode expected = DbOk) {
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ReadFieldAt(db, number, &buffer), expected);
    return buffer;
  }
  DbErrorCode Write(int number, const Bytes& bytes) {
    return WriteFieldData(db, number, bytes.data(), static_cast<int>(bytes.size()));
  }
  // Bytes of record n (0-based) as the file holds them.
  Bytes StoredRecord(int n) {
    const Bytes file = ReadBytes(path);
    const size_t at = db.dataStart + static_cast<size_t>(n) * db.header.RecordSize();
    return Bytes(file.begin() + at, file.begin() + at + db.header.RecordSize());
  }
  TempDir dir;
  std::string path;
  Database db;
};

TEST_F(Records, EmptyDatabase) {
  DataFileLayout fileLayout = SmallLayout(0);
  OpenLayout(fileLayout);
  EXPECT_EQ(SetCurrentRecord(db, 5), DbOk);
  EXPECT_EQ(db.currentRecord, 0);
  Read(1, DbErrBadSeek);
  EXPECT_EQ(Write(1, Bytes{'a', 0}), DbErrNoCurrentRecord);
  EXPECT_EQ(MoveCurrentRecord(db, 1), DbErrAfterLast);
  EXPECT_EQ(MoveCurrentRecord(db, -1), DbErrBeforeFirst);
  EXPECT_EQ(ReadBytes(path).size(), static_cast<size_t>(fileLayout.DataStart()));
}

// The largest record a file may name, in a read-only file with a few surplus bytes: a read
// and a write of its wide text stop at the file's end instead of sizing 2 GiB buffers.
TEST_F(Records, DamagedFileFieldPastTheFileEnd) {
  DataFileLayout fileLayout = SmallLayout(0);
  fileLayout.recordSize = 0x7FFFFFFF - fileLayout.DataStart();
  fileLayout.fields[1].width = *fileLayout.recordSize - 8;
  fileLayout.trailing = Bytes(100, 'x');
  path = dir.File("wide.edb");
  WriteDataFile(path, fileLayout);
  ASSERT_EQ(db.OpenDatabaseFiles(path, nullptr, true, 0, nullptr, nullptr), DbOk);
  Read(0);
  Read(1, DbErrReadField);
  EXPECT_EQ(Write(1, Bytes{'a', 0}), DbErrNoCurrentRecord);
}

TEST_F(Records, MovingAndClamping) {
  OpenPlan();
  struct Step {
    const char* what;
    bool set;  // SetCurrentRecord, else MoveCurrentRecord
    int64_t n;
    DbErrorCode rc;
    int current;
  };
  const Step steps[] = {
      {"set beyond", true, 1000, DbOk, 359},
      {"set before", true, -5, DbOk, 0},
      {"set far beyond 32 bits", true, int64_t{1} << 40, DbOk, 359},
      {"to after the last", false, 1, DbOk, 360},
      {"past after the last", false, 1, DbErrAfterLast, 360},
      {"far back", false, -400, DbOk, -1},
      {"past before the first", false, -1, DbErrBeforeFirst, -1},
      {"zero changes nothing", false, 0, DbOk, -1},
      {"from before the first", false, 3, DbOk, 2},
      {"huge step", false, std::numeric_limits<int64_t>::max(), DbOk, 360},
      {"huge step back", false, std::numeric_limits<int64_t>::min(), DbOk, -1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.set ? SetCurrentRecord(db, s.n) : MoveCurrentRecord(db, s.n), s.rc) << s.what;
    EXPECT_EQ(db.currentRecord, s.current) << s.what;
  }
  Read(1, DbErrNoCurrentRecord);  // at -1
  ASSERT_EQ(MoveCurrentRecord(db, 361), DbOk);
  ASSERT_EQ(db.currentRecord, 360);
  const Bytes empty = Read(1, DbErrBadSeek);
  EXPECT_EQ(Write(1, Bytes{'x', 0}), DbErrNoCurrentRecord);
  EXPECT_TRUE(db.lockList.empty());
}

TEST_F(Records, TextFieldsArePaddedOrCut) {
  OpenPlan();
  ASSERT_EQ(SetCurrentRecord(db, 9), DbOk);  // weekday 1, row 10: empty
  // A time of 8 characters and its NUL fills the 8-byte field without a NUL.
  ASSERT_EQ(Write(1, Bytes{'0', '7', ':', '0', '0', ':', '0', '0', 0}), DbOk);
  Bytes rec = StoredRecord(9);
  EXPECT_EQ(std::string(rec.begin() + 8, rec.begin() + 16), "07:00:00");
  EXPECT_EQ(rec[16], 0);  // the music field is untouched
  EXPECT_EQ(Read(1), (Bytes{'0', '7', ':', '0', '0', ':', '0', '0', 0}));

  // A one-character text in the 200-byte music field: the character, then zeros to the end.
  ASSERT_EQ(SetCurrentRecord(db, 0), DbOk);
  const std::string chr = "铃";
  ASSERT_EQ(Write(2, Bytes{uint8_t(chr[0]), uint8_t(chr[1]), 0}), DbOk);
  rec = StoredRecord(0);
  EXPECT_EQ(rec[16], uint8_t(chr[0]));
  EXPECT_EQ(rec[17], uint8_t(chr[1]));
  for (int i = 18; i < 216; ++i) ASSERT_EQ(rec[i], 0) << i;
  EXPECT_EQ(Read(2), (Bytes{uint8_t(chr[0]), uint8_t(chr[1]), 0}));

  // An over-long text is cut to the width; the next field keeps its bytes.
  ASSERT_EQ(Write(3, Bytes(50, '9')), DbOk);
  rec = StoredRecord(0);
  EXPECT_EQ(std::string(rec.begin() + 216, rec.begin() + 256), std::string(40, '9'));
  EXPECT_EQ(std::string(rec.begin() + 256, rec.begin() + 264), "起床铃声");
  EXPECT_TRUE(db.lockList.empty());
}

TEST_F(Records, FixedWidthKindsAndTheirConversions) {
  OpenLayout(AllKindsLayout(2));
  ASSERT_EQ(SetCurrentRecord(db, 1), DbOk);
  // A logical keeps one byte from the value's low 16 bits.
  EXPECT_EQ(Write(6, Le32(0x10000)), DbOk);
  EXPECT_EQ(StoredRecord(1)[32], 0);
  EXPECT_EQ(Read(6), (Bytes{0, 0}));
  EXPECT_EQ(Write(6, Le32(0x0100)), DbOk);
  EXPECT_EQ(StoredRecord(1)[32], 1);
  EXPECT_EQ(Read(6), (Bytes{0xFF, 0xFF}));

  // Date-times are clamped to the years 100 to 9999 on reading.
  const struct {
    double stored, read;
  } dates[] = {{1e7, 2958465}, {-1e7, -657434}, {NAN, -657434}, {45000.5, 45000.5}};
  for (const auto& d : dates) {
    ASSERT_EQ(Write(7, DoubleBytes(d.stored)), DbOk);
    EXPECT_EQ(Read(7), DoubleBytes(d.read)) << d.stored;
  }

  // Numbers are stored as given, and never beyond their own width.
  EXPECT_EQ(Write(1, Le64(0x1122334455667788)), DbOk);
  const Bytes rec = StoredRecord(1);
  EXPECT_EQ(Bytes(rec.begin() + 6, rec.begin() + 8), (Bytes{0x88, 0x77}));
  EXPECT_EQ(Bytes(rec.begin() + 8, rec.begin() + 12), Le32(0));
  EXPECT_EQ(Read(1), (Bytes{0x88, 0x77}));
  EXPECT_EQ(Read(0), Bytes{0});
  EXPECT_EQ(Read(9), Bytes{0});  // an empty text reads as its NUL
  Read(10, DbErrNoSuchField);
  Read(-1, DbErrNoSuchField);
  EXPECT_EQ(Write(10, Le32(1)), DbErrNoSuchField);
}

TEST_F(Records, FieldLookUpByName) {
  DataFileLayout fileLayout = SmallLayout();
  fileLayout.fields.push_back({"ａ名", IntField, 12, 0});
  fileLayout.fields.push_back({"\x81\x41x", IntField, 12, 0});
  OpenLayout(fileLayout);
  int number = 9;
  EXPECT_EQ(FieldIndexByName(db, "NUM"), 0);
  EXPECT_EQ(FindFieldByName(db, "Txt", &number), &db.descriptors[1]);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(FieldIndexByName(db, "ａ名"), 2);
  EXPECT_EQ(FieldIndexByName(db, "Ａ名"), -1);  // full-width letters are not folded
  // The second byte of a double-byte character is not a letter to fold.
  EXPECT_EQ(FieldIndexByName(db, "\x81\x61x"), -1);
  EXPECT_EQ(FieldIndexByName(db, "\x81\x41X"), 3);
  EXPECT_EQ(FindFieldByName(db, "nu", &number), nullptr);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(FieldAt(db, 3), &db.descriptors[3]);
  EXPECT_EQ(FieldAt(db, 4), nullptr);
}

// Lock conflicts with another opener of the same file.
TEST_F(Records, LockConflictsWithAnotherOpener) {
  OpenPlan();
  EngineFile other;
  ASSERT_EQ(other.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  ASSERT_EQ(SetCurrentRecord(db, 4), DbOk);
  const uint64_t recordByte = 476 + 4 * 316;
  ASSERT_EQ(other.LockRange(recordByte, 1), 0);
  const Bytes before = StoredRecord(4);
  Read(1, DbErrLockViolation);
  EXPECT_EQ(Write(1, Bytes{'x', 0}), DbErrLockViolation);
  EXPECT_EQ(StoredRecord(4), before);
  other.UnlockRange(recordByte, 1);
  EXPECT_EQ(Write(1, Bytes{'x', 0}), DbOk);

  // The count's byte is waited for: a holder that lets go within the wait is no failure.
  ASSERT_EQ(other.LockRange(16, 1), 0);
  std::thread release([&] {
    SleepMilliseconds(300);
    other.UnlockRange(16, 1);
  });
  int32_t count = 0;
  EXPECT_EQ(ReadRecordCount(db, &count), DbOk);
  release.join();
  EXPECT_EQ(count, 360);
  EXPECT_EQ(LockWaitTime, 0);
  EXPECT_TRUE(db.lockList.empty());
}

TEST_F(Records, CountLockGivesUpAfterItsWait) {
  OpenPlan();
  EngineFile other;
  ASSERT_EQ(other.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  ASSERT_EQ(other.LockRange(16, 1), 0);
  int32_t count = 5;
  EXPECT_EQ(ReadRecordCount(db, &count), DbErrLockViolation);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SetCurrentRecord(db, 3), DbErrLockViolation);
  EXPECT_EQ(db.currentRecord, 0);
  EXPECT_EQ(LockWaitTime, 0);
}

}  // namespace
}  // namespace tvdb
