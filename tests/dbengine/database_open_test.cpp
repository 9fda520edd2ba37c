/*
 * Checks opening a data file from end to end: path and alias, password, header and descriptor
 * rules, size repair, share modes, and the auxiliary and index steps. The tests build files from a
 * layout whose parts can be spoilt one at a time, open them and compare the error code, the
 * object's state and often the bytes left on disk. Beyond the result code they hold the open to
 * two promises: a refused open leaves no lock behind, and it leaves a database opened earlier as
 * it was. WholeFileFree and exclusive probes check the first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "aux_index_fixture.h"
#include "dbengine/database.h"
#include "dbengine/engine_file.h"
#include "dbengine/records.h"
#include "engine_test_support.h"

namespace tvdb {
namespace {

using namespace fixture;

class DatabaseOpen : public ::testing::Test {
 protected:
  std::string Write(const DataFileLayout& fileLayout, const std::string& name = "db.edb") {
    const std::string path = dir.File(name);
    WriteDataFile(path, fileLayout);
    return path;
  }
  DbErrorCode Open(Database& db, const std::string& path, const std::string* password = nullptr,
                   bool readOnly = false, int share = 0) {
    return db.OpenDatabaseFiles(path, password, readOnly, share, nullptr, nullptr);
  }
  TempDir dir;
};

TEST_F(DatabaseOpen, OpensSmallFileAndTakesEverything) {
  const std::string path = Write(SmallLayout(3));
  Database db;
  ASSERT_EQ(Open(db, path), DbOk);
  EXPECT_TRUE(db.IsOpen());
  EXPECT_EQ(db.FieldCount(), 2);
  // Records start behind the 112-byte header, the 4-byte field count and two 72-byte descriptors:
  // 260.
  EXPECT_EQ(db.dataStart, 116 + 2 * 72);
  EXPECT_EQ(db.header.RecordCount(), 3);
  EXPECT_EQ(db.fullPath, path);
  EXPECT_EQ(db.defaultAlias, "db");
  EXPECT_EQ(db.currentRecord, 0);
  EXPECT_TRUE(db.lockList.empty());
  EXPECT_FALSE(db.noLocking);
  EXPECT_TRUE(WholeFileFree(path));
}

TEST_F(DatabaseOpen, MissingFileEmptyPathAndBadAlias) {
  Database db;
  EXPECT_EQ(Open(db, dir.File("none.edb")), DbErrFileNotFound);
  // A read-write open of a missing path must not create the file.
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.edb")));
  EXPECT_EQ(Open(db, ""), DbErrFileNotFound);
  // The alias is judged before any file is touched, even one that is no database.
  const std::string junk = dir.File("junk.edb");
  WriteBytes(junk, Bytes(10, 'x'));
  const std::string alias = "1abc";
  EXPECT_EQ(db.OpenDatabaseFiles(junk, nullptr, false, 0, &alias, nullptr), DbErrBadAlias);
  const std::string good = "plan_1";
  EXPECT_EQ(db.OpenDatabaseFiles(Write(SmallLayout()), nullptr, false, 0, &good, nullptr), DbOk);
  EXPECT_EQ(db.alias, "plan_1");
}

TEST_F(DatabaseOpen, DefaultExtensionIsAdded) {
  Write(SmallLayout(), "plan.EDB");
  Database db;
  EXPECT_EQ(Open(db, dir.File("plan")), DbOk);
  EXPECT_EQ(db.fullPath, dir.File("plan.EDB"));
}

TEST_F(DatabaseOpen, PlainFileAndPasswords) {
  const std::string path = Write(SmallLayout());
  // The prompt would answer if asked. A password of "?" asks for one only when the file is
  // protected, so no message is recorded here.
  ScriptedPasswords prompt({std::string("never asked")});
  const std::string question = "?", empty, other = "secret";
  Database db;
  EXPECT_EQ(Open(db, path, &question), DbOk);
  EXPECT_TRUE(prompt.messages.empty());
  Database db2;
  EXPECT_EQ(Open(db2, path, &empty), DbOk);
  Database db3;
  // A real password given for an unprotected file is refused, not ignored.
  EXPECT_EQ(Open(db3, path, &other), DbErrPassword);
  EXPECT_TRUE(WholeFileFree(path));
}

TEST_F(DatabaseOpen, ProtectedFileNeedsItsPassword) {
  DataFileLayout fileLayout = SmallLayout();
  fileLayout.password = "bell";
  const std::string path = Write(fileLayout);
  const Bytes before = ReadBytes(path);
  const std::string right = "bell", wrong = "Bell", empty;
  // The cast gives the list one element type; a bare nullptr beside string pointers would not
  // compile. "Bell" fails because the password is case-sensitive.
  for (const std::string* pw : {static_cast<const std::string*>(nullptr), &empty, &wrong}) {
    Database db;
    EXPECT_EQ(Open(db, path, pw), DbErrPassword);
    EXPECT_FALSE(db.IsOpen());
  }
  // These were read-write opens, so the unchanged bytes show that nothing is written when the
  // password is refused.
  EXPECT_EQ(ReadBytes(path), before);
  Database db;
  ASSERT_EQ(Open(db, path, &right), DbOk);
  EXPECT_EQ(db.header.RecordCount(), 3);

  // A verifier written with capital hex digits is the same digest.
  std::string upper = PasswordDigest("bell", 4);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fileLayout.verifier = upper;
  const std::string upperPath = Write(fileLayout, "upper.edb");
  Database db2;
  EXPECT_EQ(Open(db2, upperPath, &right), DbOk);
}

TEST_F(DatabaseOpen, PromptShowsAtMostThreeTimes) {
  DataFileLayout fileLayout = SmallLayout();
  fileLayout.password = "bell";
  const std::string path = Write(fileLayout);
  const std::string question = "?";
  // The messages say that the password is wrong and that 2 or 1 tries remain. The first prompt has
  // an empty message.
  const std::string twoLeft = "密码错误，您还有 2 次重新输入的机会。";
  const std::string oneLeft = "密码错误，您还有 1 次重新输入的机会。";
  {
    // A blank answer uses up a try like a wrong one, and the third answer is still in time.
    ScriptedPasswords prompt({std::string("x"), std::string(""), std::string("bell")});
    Database db;
    EXPECT_EQ(Open(db, path, &question), DbOk);
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"", twoLeft, oneLeft}));
  }
  {
    // Three failures end the open, so the right fourth answer is never asked for.
    ScriptedPasswords prompt(
        {std::string("x"), std::string("y"), std::string("z"), std::string("bell")});
    Database db;
    EXPECT_EQ(Open(db, path, &question), DbErrPassword);
    EXPECT_EQ(prompt.messages.size(), 3u);
  }
  {
    // nullopt is a cancel: it ends the open at once, without the two remaining tries.
    ScriptedPasswords prompt({std::nullopt, std::string("bell")});
    Database db;
    EXPECT_EQ(Open(db, path, &question), DbErrPassword);
    EXPECT_EQ(prompt.messages.size(), 1u);
  }
  EXPECT_TRUE(WholeFileFree(path));
}

TEST_F(DatabaseOpen, ShortFileIsRefusedReadOnlyAndRepairedReadWrite) {
  for (const std::string password : {"", "bell"}) {
    // The header claims 10 records but the data is 9 * 16 + 8 = 152 bytes, 8 short of the 160
    // needed. A read-only open can only refuse. A read-write open takes 152 / 16 = 9 whole
    // records, stores that count and cuts the last 8 bytes.
    DataFileLayout fileLayout = SmallLayout(9);
    fileLayout.recordCount = 10;
    fileLayout.trailing = Bytes(8, 0xEE);  // half a record
    fileLayout.password = password;
    const std::string path = Write(fileLayout);
    const Bytes before = ReadBytes(path);
    Database ro, rw;
    EXPECT_EQ(Open(ro, path, &password, true), DbErrFileSize) << password;
    EXPECT_EQ(ReadBytes(path), before);
    ASSERT_EQ(Open(rw, path, &password), DbOk) << password;
    EXPECT_EQ(rw.header.RecordCount(), 9);
    int32_t count = 0;
    EXPECT_EQ(ReadRecordCount(rw, &count), DbOk);
    EXPECT_EQ(count, 9);
    Bytes after = ReadBytes(path);
    ASSERT_EQ(after.size(), static_cast<size_t>(fileLayout.DataStart() + 9 * 16));
    // The repaired count is stored the way the file stores everything: enciphered or not.
    if (!password.empty())
      EncipherPage(0, after.data(), static_cast<int>(after.size()), KeysFor(password), 4);
    EXPECT_EQ(std::memcmp(after.data() + 16, Le32(9).data(), 4), 0) << password;
  }
}

TEST_F(DatabaseOpen, SurplusRecordsAreCutOnlyReadWrite) {
  // Here the file has one record more than the header claims: 260 + 64 = 324 bytes. Read-only
  // leaves it at that and uses 3 records; read-write cuts it to 308.
  DataFileLayout fileLayout = SmallLayout(4);
  fileLayout.recordCount = 3;
  const std::string path = Write(fileLayout);
  const size_t full = ReadBytes(path).size();
  Database ro;
  ASSERT_EQ(Open(ro, path, nullptr, true), DbOk);
  EXPECT_EQ(ro.header.RecordCount(), 3);
  EXPECT_EQ(ReadBytes(path).size(), full);
  ro.CloseFiles();
  Database rw;
  ASSERT_EQ(Open(rw, path), DbOk);
  EXPECT_EQ(ReadBytes(path).size(), full - 16);

  // The cut comes before the descriptors are judged.
  DataFileLayout bad = SmallLayout(2);
  bad.recordSize = 16;
  // The file is 260 + 32 + 5 = 297 bytes long and must end at 292 although the zero width makes
  // the open fail.
  bad.trailing = Bytes(5, 1);
  bad.fields[1].width = 0;
  const std::string badPath = Write(bad, "bad.edb");
  Database db;
  EXPECT_EQ(Open(db, badPath), DbErrNotDatabase);
  EXPECT_EQ(ReadBytes(badPath).size(), static_cast<size_t>(bad.DataStart() + 2 * 16));
}

// Damaged files: each row breaks one rule of the format.
TEST_F(DatabaseOpen, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(DataFileLayout&);
    DbErrorCode expected;
  };
  // Some rows sit at the edge of a rule: 40000000 descriptors of 72 bytes make 2880000000, beyond
  // a signed 32-bit integer, and a name of 16 bytes passes where 17 are refused.
  const Case cases[] = {
      {"header only", [](DataFileLayout& s) { s.cutTo = 112; }, DbErrNotDatabase},
      {"short header", [](DataFileLayout& s) { s.cutTo = 50; }, DbErrNotDatabase},
      {"unknown magic", [](DataFileLayout& s) { s.magic = 0x42444558; }, DbErrNotDatabase},
      {"size 0 before version",
       [](DataFileLayout& s) {
         // Both values are wrong here, and DbErrNotDatabase instead of DbErrVersionTooHigh shows
         // that the record size is judged first.
         s.recordSize = 0;
         s.version = 0x00020000;
       },
       DbErrNotDatabase},
      {"counter 0", [](DataFileLayout& s) { s.recordCounter = 0; }, DbErrNotDatabase},
      {"negative count", [](DataFileLayout& s) { s.recordCount = -1; }, DbErrNotDatabase},
      {"version too high", [](DataFileLayout& s) { s.version = 0x00010001; }, DbErrVersionTooHigh},
      {"no fields", [](DataFileLayout& s) { s.fieldCount = 0; }, DbErrNotDatabase},
      {"descriptors beyond the file", [](DataFileLayout& s) { s.fieldCount = 40000000; },
       DbErrNotDatabase},
      {"name without NUL", [](DataFileLayout& s) { s.fields[0].name = "abcdefghijklmnopq"; },
       DbErrNotDatabase},
      {"type 0", [](DataFileLayout& s) { s.fields[0].type = 0; }, DbErrNotDatabase},
      {"type 13", [](DataFileLayout& s) { s.fields[0].type = 13; }, DbErrNotDatabase},
      {"offset -1", [](DataFileLayout& s) { s.fields[0].offset = -1; }, DbErrNotDatabase},
      {"text width 0", [](DataFileLayout& s) { s.fields[1].width = 0; }, DbErrNotDatabase},
      // Accepted oddities.
      {"version 0", [](DataFileLayout& s) { s.version = 0; }, DbOk},
      {"16-byte name", [](DataFileLayout& s) { s.fields[0].name = "abcdefghijklmnop"; }, DbOk},
      {"int with a width", [](DataFileLayout& s) { s.fields[0].width = 5; }, DbOk},
      {"verifier in a plain file", [](DataFileLayout& s) { s.verifier = "junk"; }, DbOk},
      {"no records", [](DataFileLayout& s) { s.records.clear(); }, DbOk},
  };
  for (const Case& c : cases) {
    DataFileLayout fileLayout = SmallLayout(2);
    c.damage(fileLayout);
    const std::string path = Write(fileLayout);
    Database db;
    // Read-only, so no size repair can change the file before the rule is judged.
    EXPECT_EQ(Open(db, path, nullptr, true), c.expected) << c.what;
    EXPECT_EQ(db.IsOpen(), c.expected == DbOk) << c.what;
    // CloseFiles runs after refusals too, so it has to accept an object that holds no file.
    db.CloseFiles();
    EXPECT_TRUE(WholeFileFree(path)) << c.what;
  }
}

TEST_F(DatabaseOpen, SharedOpensHoldTheWholeFileOnlyDuringTheOpen) {
  const std::string path = Write(SmallLayout());
  EngineFile other;  // a reader, so that a deny-write open is not refused outright
  ASSERT_EQ(other.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  // A single locked byte is enough to spoil a lock on the whole file.
  ASSERT_EQ(other.LockRange(16, 1), 0);
  // Share modes 0 and 2 must take the whole file and meet the other's lock.
  for (int share : {0, 2}) {
    Database db;
    EXPECT_EQ(Open(db, path, nullptr, false, share), DbErrLockViolation) << share;
  }
  other.UnlockRange(16, 1);
  for (int share : {0, 2}) {
    Database db;
    ASSERT_EQ(Open(db, path, nullptr, share == 2, share), DbOk) << share;
    EXPECT_FALSE(db.noLocking);
    // The other handle can lock the whole range while db is still open, so the open has released
    // its own lock.
    EXPECT_EQ(other.LockRange(0, 0x7FFFFFFF), 0) << share;
    other.UnlockRange(0, 0x7FFFFFFF);
  }
  // The modes below shut out other openers, so this handle has to go first.
  other.Close();
  for (int share : {1, 3, 7}) {
    Database db;
    ASSERT_EQ(Open(db, path, nullptr, false, share), DbOk) << share;
    // No other opener can get in, as the refused third handle shows, so record locks are not
    // needed.
    EXPECT_TRUE(db.noLocking) << share;
    EngineFile third;
    EXPECT_EQ(third.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), CauseSharingViolation)
        << share;
  }
}

TEST_F(DatabaseOpen, AuxiliaryAndIndexStepFailuresLeaveNothingBehind) {
  DataFileLayout memo = SmallLayout();
  memo.fields.push_back({"note", MemoField, 12, 0});
  const std::string memoPath = Write(memo, "memo.edb");
  Database db;
  EXPECT_NE(Open(db, memoPath), DbOk);  // no memo.EDT beside it
  EXPECT_FALSE(db.IsOpen());
  EXPECT_TRUE(WholeFileFree(memoPath));

  const std::string path = Write(SmallLayout());
  const std::vector<std::string> eleven(11, "ix");
  // The count is judged before any index is looked for: no file ix was written, yet the answer is
  // about the number.
  EXPECT_EQ(db.OpenDatabaseFiles(path, nullptr, false, 0, nullptr, &eleven), DbErrTooManyIndexes);
  const std::vector<std::string> missing = {"nosuch"};
  EXPECT_NE(db.OpenDatabaseFiles(path, nullptr, false, 0, nullptr, &missing), DbOk);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_TRUE(WholeFileFree(path));
}

TEST_F(DatabaseOpen, IndexStepFailureGivesTheAuxiliaryFileBack) {
  DataFileLayout memo = SmallLayout();
  memo.fields.push_back({"note", MemoField, 12, 0});
  memo.recordSize = 16;
  const std::string path = Write(memo, "memo.edb");
  const std::string auxPath = dir.File("memo.EDT");
  WriteBytes(auxPath, BuildAuxFile({}));
  const std::vector<std::string> missing = {"nosuch"};
  // Share 0 leaves the files open to others and 3 denies them, so both ways of holding them must
  // be undone.
  for (int share : {0, 3}) {
    Database db;
    EXPECT_EQ(db.OpenDatabaseFiles(path, nullptr, false, share, nullptr, &missing),
              DbErrIndexOpenFailed);
    EXPECT_FALSE(db.IsOpen());
    // Nobody holds either file any more: an exclusive opener gets both.
    for (const std::string& p : {path, auxPath}) {
      // db is still in scope, so the files were released by the failed open itself and not by its
      // destruction.
      EngineFile probe;
      EXPECT_EQ(probe.Open(p, FileAccess::ReadWrite, FileShare::Exclusive), 0) << p << share;
    }
  }
  Database db;
  // Without the missing index the same pair of files opens, so the index alone caused the failures
  // above.
  ASSERT_EQ(Open(db, path), DbOk);
  EXPECT_NE(db.auxFile, nullptr);
}

TEST_F(DatabaseOpen, FailedOpenKeepsTheOldStateAndCloseFilesResets) {
  const std::string a = Write(SmallLayout(3), "a.edb");
  DataFileLayout other = SmallLayout(5);
  const std::string b = Write(other, "b.edb");
  Database db;
  ASSERT_EQ(Open(db, a), DbOk);
  // Record 2 differs from the 0 that an open sets, so a reset by the failed open would show.
  ASSERT_EQ(SetCurrentRecord(db, 2), DbOk);
  EXPECT_EQ(Open(db, dir.File("missing.edb")), DbErrFileNotFound);
  EXPECT_EQ(db.fullPath, a);
  EXPECT_EQ(db.currentRecord, 2);
  // A second successful open gives the old files up first.
  ASSERT_EQ(Open(db, b), DbOk);
  EXPECT_EQ(db.defaultAlias, "b");
  EXPECT_EQ(db.header.RecordCount(), 5);
  EXPECT_EQ(db.currentRecord, 0);
  EXPECT_TRUE(WholeFileFree(a));

  db.CloseFiles();
  // Starting from 7 shows that the count is set to 0 even when the call fails.
  int32_t count = 7;
  std::vector<uint8_t> buffer;
  EXPECT_EQ(ReadRecordCount(db, &count), DbErrNotOpen);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SetCurrentRecord(db, 0), DbErrNotOpen);
  EXPECT_EQ(MoveCurrentRecord(db, 1), DbErrNotOpen);
  EXPECT_EQ(ReadFieldAt(db, 0, &buffer), DbErrNotOpen);
  EXPECT_EQ(WriteFieldData(db, 0, buffer.data(), 0), DbErrNotOpen);
  EXPECT_EQ(FieldAt(db, 0), nullptr);
  EXPECT_EQ(FieldIndexByName(db, "num"), -1);
}

}  // namespace
}  // namespace tvdb
