// Damaged index files that the open accepts: the field write that meets the damage stops with
// -31, writes nothing to the index, puts the field back, and the files open again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "aux_index_fixture.h"
#include "dbengine/database.h"
#include "dbengine/index_file.h"
#include "dbengine/records.h"

namespace tvdb {
namespace {

using namespace fixture;

constexpr int kRecords = 40;
constexpr int kIntKeysPerPage = (512 - 8) / 8;  // 63

// Records of an int "k" at 4 and a double "d" at 8; k is 5 in records 0 to 9, 0 elsewhere.
DataFileLayout KeyedLayout() {
  DataFileLayout s;
  s.fields = {{"k", IntField, 4, 0}, {"d", DoubleField, 8, 0}};
  s.recordSize = 16;
  for (int r = 0; r < kRecords; ++r)
    s.records.push_back(RecordBuilder(16, r + 1).Set32(4, r < 10 ? 5 : 0).bytes);
  s.recordCounter = kRecords + 1;
  return s;
}

Bytes Int(int32_t v) {
  return Le32(static_cast<uint32_t>(v));
}

Bytes IntLeaf(const std::vector<std::pair<int32_t, int32_t>>& entries) {
  Bytes p(512, 0);
  Put(p, kPageFlagsOffset, Le16(kPageLeaf));
  Put(p, kPageCountOffset, Le16(static_cast<uint16_t>(entries.size())));
  for (size_t i = 0; i < entries.size(); ++i) {
    Put(p, 4 + i * 8, Int(entries[i].second));
    Put(p, 8 + i * 8, Int(entries[i].first));
  }
  return p;
}

// An inner page whose separators all hold key and whose children all name one page.
Bytes IntInner(int separators, int32_t key, int32_t child) {
  Bytes p(512, 0);
  Put(p, kPageFlagsOffset, Le16(kPageInner));
  Put(p, kPageCountOffset, Le16(static_cast<uint16_t>(separators)));
  for (int i = 0; i <= separators; ++i) {
    Put(p, 4 + i * 8, Int(child));
    if (i < separators) Put(p, 8 + i * 8, Int(key));
  }
  return p;
}

Bytes FreePageImage(int32_t prev, int32_t next) {
  Bytes p(512, 0);
  Put(p, kPageFlagsOffset, Le16(kPageFree));
  Put(p, kFreePrevOffset, Int(prev));
  Put(p, kFreeNextOffset, Int(next));
  return p;
}

class DamagedIndex : public ::testing::Test {
 protected:
  DbErrorCode Open(const IndexFileLayout& index) {
    WriteDataFile(dir.File("db.edb"), KeyedLayout());
    WriteBytes(dir.File("ix.ENX"), BuildIndexFile(index));
    db.CloseFiles();
    std::vector<std::string> names{"ix"};
    return db.OpenDatabaseFiles(dir.File("db.edb"), nullptr, false, 0, nullptr, &names);
  }
  DbErrorCode Write(int record, int field, const Bytes& value) {
    EXPECT_EQ(SetCurrentRecord(db, record), DbOk);
    return WriteFieldData(db, field, value.data(), static_cast<int>(value.size()));
  }
  int32_t ReadK(int record) {
    EXPECT_EQ(SetCurrentRecord(db, record), DbOk);
    std::vector<uint8_t> b;
    EXPECT_EQ(ReadFieldAt(db, 0, &b), DbOk);
    return b.size() == 4 ? GetI32(b.data()) : -1;
  }
  // The write that meets the damage fails with -31 (a hang would meet the test's time limit)
  // and leaves both files as they were; they open again afterwards.
  void ExpectRefusedWithoutTrace(int record, int32_t value, const std::string& what) {
    const Bytes index = ReadBytes(dir.File("ix.ENX"));
    const Bytes data = ReadBytes(dir.File("db.edb"));
    EXPECT_EQ(Write(record, 0, Int(value)), DbErrNotIndex) << what;
    EXPECT_EQ(ReadBytes(dir.File("ix.ENX")), index) << what;
    EXPECT_EQ(ReadBytes(dir.File("db.edb")), data) << what;
    db.CloseFiles();
    Database again;
    std::vector<std::string> names{"ix"};
    EXPECT_EQ(again.OpenDatabaseFiles(dir.File("db.edb"), nullptr, false, 0, nullptr, &names), DbOk)
        << what;
  }

  TempDir dir;
  Database db;
};

IndexFileLayout IntIndex() {
  IndexFileLayout s;
  s.keys = {{"k", 3}};
  return s;
}

// Six inner pages whose children all name the next page, over one leaf: a walk along equal
// keys would reach that leaf 64^6 times.
TEST_F(DamagedIndex, InnerPagesFormingAGraphStopTheWalk) {
  IndexFileLayout s = IntIndex();
  for (int32_t n = 1; n <= 6; ++n) s.pages[n] = IntInner(kIntKeysPerPage, 5, n + 1);
  std::vector<std::pair<int32_t, int32_t>> leaf;
  for (int32_t r = 0; r < 10; ++r) leaf.push_back({5, r});
  s.pages[7] = IntLeaf(leaf);
  s.pageCount = 8;
  ASSERT_EQ(Open(s), DbOk);
  ExpectRefusedWithoutTrace(20, 5, "graph");
}

// A full root leaf whose next split takes a page from a damaged free list: the header, a page
// in use, or a free page whose link leaves the file or names itself.
TEST_F(DamagedIndex, FreeListThatNamesNoFreePage) {
  std::vector<std::pair<int32_t, int32_t>> full;
  for (int32_t r = 0; r < kIntKeysPerPage; ++r) full.push_back({r < 10 ? 5 : 6, r});
  struct Case {
    const char* what;
    std::function<void(IndexFileLayout&)> damage;
  } cases[] = {
      {"first free 0, the header",
       [](IndexFileLayout& s) {
         s.freeCount = 1;
         s.firstFree = 0;
       }},
      {"first free the root leaf",
       [](IndexFileLayout& s) {
         s.freeCount = 1;
         s.firstFree = 1;
       }},
      {"free page linking outside the file",
       [](IndexFileLayout& s) {
         s.pageCount = 3;
         s.freeCount = 2;
         s.firstFree = 2;
         s.pages[2] = FreePageImage(0, 99999);
       }},
      {"free page linking to itself",
       [](IndexFileLayout& s) {
         s.pageCount = 3;
         s.freeCount = 2;
         s.firstFree = 2;
         s.pages[2] = FreePageImage(0, 2);
       }},
  };
  for (const Case& c : cases) {
    IndexFileLayout s = IntIndex();
    s.pages[1] = IntLeaf(full);
    c.damage(s);
    ASSERT_EQ(Open(s), DbOk) << c.what;
    ExpectRefusedWithoutTrace(20, 7, c.what);
  }
}

// A root whose second child lies outside the file: emptying the first child must not make
// that page the root.
TEST_F(DamagedIndex, RootChildOutsideTheFile) {
  IndexFileLayout s = IntIndex();
  Bytes root = IntInner(1, 5, 2);
  Put(root, 4 + 8, Int(99999));
  s.pages[1] = root;
  s.pages[2] = IntLeaf({{5, 3}});
  s.pageCount = 3;
  ASSERT_EQ(Open(s), DbOk);
  ExpectRefusedWithoutTrace(3, 1, "root child 99999");
}

// A NaN written to an indexed double is found again when the next value replaces it: the
// record keeps exactly one entry.
TEST_F(DamagedIndex, NaNKeyIsFoundAndReplaced) {
  IndexFileLayout s;
  s.keys = {{"d", 6}};
  ASSERT_EQ(Open(s), DbOk);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ASSERT_EQ(Write(3, 1, DoubleBytes(nan)), DbOk);
  ASSERT_EQ(Write(4, 1, DoubleBytes(2.0)), DbOk);
  ASSERT_EQ(Write(5, 1, DoubleBytes(-nan)), DbOk);
  ASSERT_EQ(Write(3, 1, DoubleBytes(1.0)), DbOk);
  ParsedIndex p = ParseIndex(ReadWhole(dir.File("ix.ENX")), *db.indexInfos[0]);
  ASSERT_EQ(p.error, "");
  std::vector<std::pair<double, int32_t>> got;
  for (const ParsedEntry& e : p.entries) {
    double v;
    std::memcpy(&v, e.key.data(), 8);
    got.push_back({v, e.record});
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::make_pair(1.0, 3));
  EXPECT_EQ(got[1], std::make_pair(2.0, 4));
  EXPECT_TRUE(std::isnan(got[2].first));  // after every number
  EXPECT_EQ(got[2].second, 5);
}

}  // namespace
}  // namespace tvdb
