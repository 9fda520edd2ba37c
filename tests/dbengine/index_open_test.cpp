// The open's index step: every check of an index file, in order, and the clean-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "aux_index_fixture.h"
#include "dbengine/database.h"
#include "dbengine/engine_file.h"
#include "dbengine/index_file.h"

namespace tvdb {
namespace {

using namespace fixture;

// Fields: an int, two texts of widths 8 and 9, a memo-free record of 32 bytes.
DataFileLayout IndexedLayout() {
  DataFileLayout s;
  // The order gives the field numbers the tests rely on: num is 0, name 1, wide 2, flag 3. The
  // fields lie end to end, so name fills bytes 8 to 15, wide 16 to 24, and flag starts at 25.
  s.fields = {{"num", IntField, 4, 0},
              {"name", TextField, 8, 8},
              {"wide", TextField, 16, 9},
              {"flag", LogicalField, 25, 0}};
  // Bytes 28 to 31 stay unused here; the auxiliary file test puts its memo field there.
  s.recordSize = 32;
  s.records.push_back(RecordBuilder(32).bytes);
  return s;
}

// The valid starting point that the failure cases damage: one int key, in a file of two 512-byte
// pages.
IndexFileLayout NumIndex() {
  IndexFileLayout s;
  s.keys = {{"num", 3}};
  return s;
}

// Gives each test its own folder with a fresh data file. The tests pass in their own Database, so
// they can still inspect it after a failed open.
class IndexOpen : public ::testing::Test {
 protected:
  void SetUp() override { WriteDataFile(dir.File("db.edb"), IndexedLayout()); }
  void WriteIndex(const std::string& name, const IndexFileLayout& s) {
    WriteBytes(dir.File(name), BuildIndexFile(s));
  }
  DbErrorCode Open(Database& db, std::vector<std::string> names, bool readOnly = false) {
    return db.OpenDatabaseFiles(dir.File("db.edb"), nullptr, readOnly, 0, nullptr, &names);
  }
  TempDir dir;
};

TEST_F(IndexOpen, OpensAndDescribesTheIndex) {
  IndexFileLayout s;
  // The capitals in NAME show that key names match field names regardless of case. The field
  // numbers follow the key order, hence 1 and then 0 below.
  s.keys = {{"NAME", -8}, {"num", 3}};
  s.mode = 2;
  s.flags = 3;
  s.pageSize = 4096;
  // The text's 8 bytes plus the int's 4.
  s.keyLength = 12;
  WriteIndex("ix.ENX", s);
  Database db;
  ASSERT_EQ(Open(db, {"ix"}), DbOk);
  ASSERT_EQ(db.IndexCount(), 1);
  const IndexInfo& info = *db.indexInfos[0];
  EXPECT_EQ(info.collationMode, 2);
  EXPECT_EQ(info.collationFlags, 3);
  EXPECT_EQ(info.pageSize, 4096);
  EXPECT_EQ(info.keyLength, 12);
  // An entry takes the key and 4 more bytes, here 16, and 8 bytes of the page are not available to
  // entries: 4088 / 16 gives 255, and half rounds down to 127.
  EXPECT_EQ(info.keysPerPage, (4096 - 8) / 16);
  EXPECT_EQ(info.half, info.keysPerPage / 2);
  EXPECT_EQ(info.keyFieldCount, 2);
  EXPECT_EQ(info.fieldNumbers[0], 1);
  EXPECT_EQ(info.fieldNumbers[1], 0);
  EXPECT_EQ(info.typeCodes[0], -8);
  EXPECT_EQ(info.typeCodes[1], 3);
  EXPECT_EQ(db.indexBaseNames.at(0), "ix");
  EXPECT_TRUE(IsIndexedField(db, 0));
  EXPECT_TRUE(IsIndexedField(db, 1));
  EXPECT_FALSE(IsIndexedField(db, 2));
  // Checked while db is still open: the open itself must not keep the index file locked.
  EXPECT_TRUE(WholeFileFree(dir.File("ix.ENX")));
}

TEST_F(IndexOpen, KeysPerPageAndHalf) {
  struct Row {
    int32_t pageSize, code;
    // For 512 and code -8, 504 / (8 + 4) = 42. For 4096 and code 3, 4088 / (4 + 4) = 511, whose
    // half rounds down to 255.
    int kpp, half;
  } rows[] = {{512, -8, 42, 21}, {4096, 3, 511, 255}};
  for (const Row& r : rows) {
    IndexFileLayout s;
    // The code must suit the field, or the open would fail on its type check before any page
    // figures could be compared.
    s.keys = {{r.code == 3 ? "num" : "name", r.code}};
    s.pageSize = r.pageSize;
    WriteIndex("ix.ENX", s);
    Database db;
    ASSERT_EQ(Open(db, {"ix"}), DbOk);
    EXPECT_EQ(db.indexInfos[0]->keysPerPage, r.kpp);
    EXPECT_EQ(db.indexInfos[0]->half, r.half);
  }
  // Page size 512 with a key length of 80: 6 and 3 (a data file with an 80-byte text).
  DataFileLayout wide;
  wide.fields = {{"t", TextField, 4, 80}};
  wide.records.push_back(RecordBuilder(84).bytes);
  WriteDataFile(dir.File("wide.edb"), wide);
  IndexFileLayout s;
  s.keys = {{"t", -80}};
  WriteIndex("w.ENX", s);
  Database db;
  std::vector<std::string> names{"w"};
  ASSERT_EQ(db.OpenDatabaseFiles(dir.File("wide.edb"), nullptr, false, 0, nullptr, &names), DbOk);
  // 504 / (80 + 4) = 6 exactly.
  EXPECT_EQ(db.indexInfos[0]->keysPerPage, 6);
  EXPECT_EQ(db.indexInfos[0]->half, 3);
}

// Damaged and mismatched index files, each with the code its first failing check gives.
TEST_F(IndexOpen, DamagedIndexFilesFailInOrder) {
  struct Case {
    const char* what;
    std::function<void(IndexFileLayout&)> damage;
    DbErrorCode code;
  };
  const Case cases[] = {
      {"magic", [](IndexFileLayout& s) { s.magic = 0x584E4558; }, DbErrNotIndex},
      {"page count 1",
       [](IndexFileLayout& s) {
         // The length is fixed at two full pages, so the file is long enough and the count itself
         // is what gets refused.
         s.pageCount = 1;
         s.length = 1024;
       },
       DbErrNotIndex},
      {"free count = page count", [](IndexFileLayout& s) { s.freeCount = 2; }, DbErrNotIndex},
      {"free count -1", [](IndexFileLayout& s) { s.freeCount = -1; }, DbErrNotIndex},
      {"first free = page count", [](IndexFileLayout& s) { s.firstFree = 2; }, DbErrNotIndex},
      {"root 0", [](IndexFileLayout& s) { s.root = 0; }, DbErrNotIndex},
      {"root = page count", [](IndexFileLayout& s) { s.root = 2; }, DbErrNotIndex},
      {"page size 511", [](IndexFileLayout& s) { s.pageSize = 511; }, DbErrNotIndex},
      {"key length 0", [](IndexFileLayout& s) { s.keyLength = 0; }, DbErrNotIndex},
      {"key length 81", [](IndexFileLayout& s) { s.keyLength = 81; }, DbErrNotIndex},
      {"key field count 0", [](IndexFileLayout& s) { s.keyFieldCount = 0; }, DbErrNotIndex},
      {"key field count 9", [](IndexFileLayout& s) { s.keyFieldCount = 9; }, DbErrNotIndex},
      {"file one byte short",
       [](IndexFileLayout& s) {
         // Ten pages of 512 bytes need 5120; the accepted cases below include exactly that length.
         s.pageCount = 10;
         s.length = 5119;
       },
       DbErrIndexFileSize},
      {"size before version",
       [](IndexFileLayout& s) {
         // Two faults at once: the file is one byte short of 1024 and the version is wrong. The
         // size code coming back fixes the order of the two checks.
         s.length = 1023;
         s.version = 7;
       },
       DbErrIndexFileSize},
      {"version", [](IndexFileLayout& s) { s.version = 0x00010001; }, DbErrIndexVersion},
      {"code 10",
       [](IndexFileLayout& s) {
         // This code gives a different error from codes 0 and 13 below, which are reported as a
         // field type mismatch.
         s.keys = {{"name", 10}};
         s.keyLength = 8;
       },
       DbErrNotIndex},
      {"empty name",
       [](IndexFileLayout& s) {
         // An empty name makes the file no index at all, while a name that no field has gets its
         // own code in the next case.
         s.keys = {{"", 3}};
       },
       DbErrNotIndex},
      {"missing field",
       [](IndexFileLayout& s) {
         s.keys = {{"nothing", 3}};
       },
       DbErrKeyFieldMissing},
      {"text code on int",
       [](IndexFileLayout& s) {
         // Width 4 equals the int's width, so only the type can be at fault.
         s.keys = {{"num", -4}};
       },
       DbErrKeyFieldType},
      {"int code on text",
       [](IndexFileLayout& s) {
         s.keys = {{"name", 3}};
         s.keyLength = 4;
       },
       DbErrKeyFieldType},
      {"code 0",
       [](IndexFileLayout& s) {
         // The key length is set by hand to a valid 4, since a length of 0 would already be
         // refused with another code.
         s.keys = {{"num", 0}};
         s.keyLength = 4;
       },
       DbErrKeyFieldType},
      {"code 13",
       [](IndexFileLayout& s) {
         s.keys = {{"num", 13}};
         s.keyLength = 4;
       },
       DbErrKeyFieldType},
      {"text width 8 on width 9",
       [](IndexFileLayout& s) {
         // Both sides are texts, so the type passes and the width decides.
         s.keys = {{"wide", -8}};
       },
       DbErrKeyFieldSize},
      {"names differing in case",
       [](IndexFileLayout& s) {
         // Both names lead to the same field, and a field may appear in a key only once.
         s.keys = {{"num", 3}, {"NUM", 3}};
       },
       DbErrNotIndex},
      {"widths 4 + 4 under 12",
       [](IndexFileLayout& s) {
         // Each field is valid by itself, but the widths add up to 8 while the header says 12.
         s.keys = {{"num", 3}, {"flag", 7}};
         s.keyLength = 12;
       },
       DbErrNotIndex},
  };
  for (const Case& c : cases) {
    IndexFileLayout s = NumIndex();
    c.damage(s);
    WriteIndex("ix.ENX", s);
    Database db;
    EXPECT_EQ(Open(db, {"ix"}), c.code) << c.what;
    // The data file is checked too: a failure in the index step must undo the whole open.
    EXPECT_FALSE(db.IsOpen()) << c.what;
    EXPECT_TRUE(WholeFileFree(dir.File("ix.ENX"))) << c.what;
    EXPECT_TRUE(WholeFileFree(dir.File("db.edb"))) << c.what;
  }
  // Accepted: code -8 on a text of width 8, a file longer than its pages, 5120 bytes for 10.
  for (auto fix : std::vector<std::function<void(IndexFileLayout&)>>{
           [](IndexFileLayout& s) {
             s.keys = {{"name", -8}};
           },
           [](IndexFileLayout& s) { s.length = 5000; },
           [](IndexFileLayout& s) {
             s.pageCount = 10;
             s.length = 5120;
           }}) {
    // The length of 5000 is well past the 1024 bytes needed and no multiple of 512, so only a
    // shortage is refused, not a surplus or a partial last page.
    IndexFileLayout s = NumIndex();
    fix(s);
    WriteIndex("ix.ENX", s);
    Database db;
    EXPECT_EQ(Open(db, {"ix"}), DbOk);
  }
  // A header cut short.
  WriteBytes(dir.File("ix.ENX"), Bytes(100, 0));
  Database db;
  // With less than a header to read, the result is "not an index" and not the size error, which
  // the cases above get with a complete header.
  EXPECT_EQ(Open(db, {"ix"}), DbErrNotIndex);
}

TEST_F(IndexOpen, NamesSlotsAndPaths) {
  WriteIndex("a.ENX", NumIndex());
  WriteIndex("b.ENX", NumIndex());
  Database db;
  EXPECT_EQ(Open(db, {"missing"}), DbErrIndexOpenFailed);
  // Eleven names fail before any file is touched, even with empty ones among them.
  EXPECT_EQ(Open(db, std::vector<std::string>(11, "")), DbErrTooManyIndexes);
  // With or without the extension, both names mean one file, so the second is refused; the first,
  // already opened, must be released again.
  EXPECT_EQ(Open(db, {"a", "a.ENX"}), DbErrIndexAlreadyOpen);
  EXPECT_TRUE(WholeFileFree(dir.File("a.ENX")));
  // Ten names are still allowed. They are opened in order and the first failure ends the step:
  // a.ENX.x fails before the repeated b and a are reached, so the result is not the already-open
  // code.
  ASSERT_EQ(Open(db, {"", "a", "", "b", "", "a.ENX.x", "b", "a", "", "b"}), DbErrIndexOpenFailed);
  // Empty names are skipped and leave no gap: a and b sit next to each other in the list.
  ASSERT_EQ(Open(db, {"", "a", "", "b", "", "", "", "", "", ""}), DbOk);
  EXPECT_EQ(db.IndexCount(), 2);
  EXPECT_EQ(db.indexBaseNames, (std::vector<std::string>{"a", "b"}));
  db.CloseFiles();
  // A name with a folder part is used as it stands, relative to the current folder.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::create_directory(dir.File("sub"));
  WriteIndex("sub/c.ENX", NumIndex());
  std::filesystem::current_path(dir.path);
  const DbErrorCode relative = Open(db, {"sub/c"});
  // A bare name is not searched for in subfolders, so the file in sub is not found.
  const DbErrorCode inDataFolder = Open(db, {"c"});
  // The current folder belongs to the whole process, so it is restored before the results are
  // compared.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(relative, DbOk);
  EXPECT_EQ(inDataFolder, DbErrIndexOpenFailed);
  // A failing second index leaves the first closed and unlocked.
  IndexFileLayout bad = NumIndex();
  bad.version = 3;
  WriteIndex("b.ENX", bad);
  Database other;
  EXPECT_EQ(Open(other, {"a", "b"}), DbErrIndexVersion);
  EXPECT_FALSE(other.IsOpen());
  EXPECT_TRUE(WholeFileFree(dir.File("a.ENX")));
}

TEST_F(IndexOpen, FailedIndexStepLeavesTheAuxiliaryFileClosed) {
  DataFileLayout d = IndexedLayout();
  // With a memo field the open also involves the auxiliary file, giving the failed index step a
  // third file to release.
  d.fields.push_back({"note", MemoField, 28, 0});
  WriteDataFile(dir.File("db.edb"), d);
  WriteBytes(dir.File("db.EDT"), BuildAuxFile(AuxFileLayout{}));
  IndexFileLayout bad = NumIndex();
  bad.version = 5;
  WriteIndex("ix.ENX", bad);
  Database db;
  EXPECT_EQ(Open(db, {"ix"}), DbErrIndexVersion);
  EXPECT_FALSE(db.IsOpen());
  for (const char* f : {"db.edb", "db.EDT", "ix.ENX"}) EXPECT_TRUE(WholeFileFree(dir.File(f))) << f;
  WriteIndex("ix.ENX", NumIndex());
  // The same Database opens once the index is replaced, so the failure left nothing behind in it.
  // The auxFile check below confirms that this layout really brings the auxiliary file into the
  // open.
  ASSERT_EQ(Open(db, {"ix"}), DbOk);
  EXPECT_NE(db.auxFile, nullptr);
}

}  // namespace
}  // namespace tvdb
