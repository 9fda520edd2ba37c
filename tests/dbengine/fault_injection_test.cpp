// Fault injection: the n-th read, write or length change of a field write fails, for every n
// until the write runs through; afterwards the files open again, the field holds its old value
// (or the new one, when the write answered 0), no other value changed, and every index matches
// its records. And a process killed at random moments while it writes leaves files that open.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "aux_index_fixture.h"
#include "dbengine/database.h"
#include "dbengine/engine_file.h"
#include "dbengine/index_access.h"
#include "dbengine/index_file.h"
#include "dbengine/index_tree.h"
#include "dbengine/records.h"
#include "fork_child.h"

namespace tvdb {
namespace {

using namespace fixture;

// Fails the failAt-th file operation after it is armed, once.
struct Injector {
  static inline int failAt = 0;
  static inline int seen = 0;
  static int Hook(FileOperation) { return ++seen == failAt ? CauseHardIo : 0; }
  explicit Injector(int n) {
    failAt = n;
    seen = 0;
    SetFileFaultHook(&Hook);
  }
  ~Injector() { SetFileFaultHook(nullptr); }
  // Whether the operation that was to fail came at all.
  static bool Reached() { return seen >= failAt; }
};

struct FileImage {
  std::string name;
  Bytes bytes;
};

// A database of files kept as images, written out afresh for each run.
class FaultInjection : public ::testing::Test {
 protected:
  DbErrorCode Open(Database& db) {
    std::vector<std::string> names = indexNames;
    return db.OpenDatabaseFiles(dir.File("db.edb"), nullptr, false, 0, nullptr, &names);
  }
  void Keep() {
    images.clear();
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
      const std::string name = entry.path().filename().string();
      images.push_back({name, ReadBytes(dir.File(name))});
    }
  }
  void Restore() {
    for (const FileImage& f : images) WriteBytes(dir.File(f.name), f.bytes);
  }
  Bytes Field(Database& db, int record, int field) {
    std::vector<uint8_t> b;
    EXPECT_EQ(SetCurrentRecord(db, record), DbOk);
    EXPECT_EQ(ReadFieldAt(db, field, &b), DbOk) << "record " << record << " field " << field;
    return b;
  }
  std::vector<Bytes> AllValues(Database& db, int records, int field) {
    std::vector<Bytes> all;
    for (int r = 0; r < records; ++r) all.push_back(Field(db, r, field));
    return all;
  }

  // Writes value into (record, field) with the n-th file operation failing, for every n until
  // the write no longer reaches it, and checks the files after each run: the field holds its
  // old value or its new one (the new one when the write answered 0), nothing else changed.
  // With filesKept, a write that failed has left every file byte for byte as it was.
  void EveryFailure(int record, int field, const Bytes& value, int records, int fields,
                    bool filesKept = false) {
    std::vector<std::vector<Bytes>> before;
    Bytes after;  // the field as a write without failures leaves it
    for (bool write : {false, true}) {
      Restore();
      Database db;
      ASSERT_EQ(Open(db), DbOk);
      if (!write) {
        for (int f = 0; f < fields; ++f) before.push_back(AllValues(db, records, f));
        continue;
      }
      ASSERT_EQ(SetCurrentRecord(db, record), DbOk);
      ASSERT_EQ(WriteFieldData(db, field, value.data(), static_cast<int>(value.size())), DbOk);
      after = Field(db, record, field);
    }
    for (int n = 1;; ++n) {
      SCOPED_TRACE("operation " + std::to_string(n) + " fails");
      Restore();
      Database db;
      ASSERT_EQ(Open(db), DbOk);
      ASSERT_EQ(SetCurrentRecord(db, record), DbOk);
      DbErrorCode rc;
      bool reached;
      {
        Injector fail(n);
        rc = WriteFieldData(db, field, value.data(), static_cast<int>(value.size()));
        reached = Injector::Reached();
      }
      if (!reached) {
        ASSERT_EQ(rc, DbOk);
        break;
      }
      db.CloseFiles();
      if (filesKept && rc != DbOk) {
        for (const FileImage& f : images)
          EXPECT_TRUE(ReadBytes(dir.File(f.name)) == f.bytes) << f.name << " changed, rc " << rc;
      }
      Database again;
      ASSERT_EQ(Open(again), DbOk);
      for (int f = 0; f < fields; ++f) {
        std::vector<Bytes> now = AllValues(again, records, f);
        for (int r = 0; r < records; ++r) {
          if (r != record || f != field)
            EXPECT_EQ(now[r], before[f][r]) << "record " << r << " field " << f << " rc " << rc;
          else if (rc == DbOk)
            EXPECT_EQ(now[r], after) << "a write that answered 0";
          else
            EXPECT_TRUE(now[r] == before[f][r] || now[r] == after) << "a third value, rc " << rc;
        }
      }
      CheckIndexes(again, records);
      if (HasFailure()) return;
    }
  }

  // Every index holds exactly one entry per record, under the record's key.
  void CheckIndexes(Database& db, int records) {
    const int size = db.header.RecordSize();
    const Bytes data = ReadBytes(db.fullPath);
    for (size_t i = 0; i < db.indexInfos.size(); ++i) {
      const IndexInfo& info = *db.indexInfos[i];
      std::vector<std::pair<Bytes, int32_t>> want;
      for (int r = 0; r < records; ++r) {
        const Bytes key = RecordKey(db, info, data.data() + db.dataStart + r * size, size);
        Bytes form;
        const uint8_t* k = NormaliseTextKey(key.data(), &form, info);
        want.push_back({Bytes(k, k + info.keyLength), r});
      }
      std::sort(want.begin(), want.end(), [&](const auto& x, const auto& y) {
        const int c = CompareKeys(x.first.data(), y.first.data(), info);
        return c != 0 ? c < 0 : x.second < y.second;
      });
      ParsedIndex p = ParseIndex(ReadWhole(indexPaths[i]), info);
      ASSERT_EQ(p.error, "") << indexPaths[i];
      ASSERT_EQ(p.entries.size(), want.size()) << indexPaths[i];
      for (size_t e = 0; e < want.size(); ++e) {
        ASSERT_EQ(p.entries[e].record, want[e].second) << indexPaths[i] << " entry " << e;
        ASSERT_EQ(p.entries[e].key, want[e].first) << indexPaths[i] << " entry " << e;
      }
    }
  }

  TempDir dir;
  std::vector<FileImage> images;
  std::vector<std::string> indexNames;
  std::vector<std::string> indexPaths;
};

Bytes Int(int32_t v) {
  return Le32(static_cast<uint32_t>(v));
}
Bytes Text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// 200 records of an int "k" and a 20-byte text "t", an index over k (63 entries a page) and one
// over t and k (18 a page, three levels), filled by field writes and then stirred so that
// leaves are full, half full and nearly empty.
class FaultInjectionIndexUpdate : public FaultInjection {
 protected:
  static constexpr int kRecords = 200;
  void SetUp() override {
    DataFileLayout d;
    d.fields = {{"k", IntField, 4, 0}, {"t", TextField, 8, 20}};
    d.recordSize = 28;
    for (int r = 0; r < kRecords; ++r) d.records.push_back(RecordBuilder(28, r + 1).bytes);
    WriteDataFile(dir.File("db.edb"), d);
    IndexFileLayout a;
    a.keys = {{"k", 3}};
    WriteBytes(dir.File("a.ENX"), BuildIndexFile(a));
    IndexFileLayout b;
    b.keys = {{"t", -20}, {"k", 3}};
    b.flags = kCollateIgnoreCase;
    WriteBytes(dir.File("b.ENX"), BuildIndexFile(b));
    indexNames = {"a", "b"};
    indexPaths = {dir.File("a.ENX"), dir.File("b.ENX")};
    Database db;
    ASSERT_EQ(Open(db), DbOk);
    std::mt19937 rng(5);
    for (int r = 0; r < kRecords; ++r) Write(db, r, 0, Int(1 + r % 97));
    for (int step = 0; step < 400; ++step)
      Write(db, static_cast<int>(rng() % kRecords), step % 3 == 0 ? 1 : 0,
            step % 3 == 0 ? Text("t" + std::to_string(rng() % 9)) : Int(rng() % 30));
    db.CloseFiles();
    Keep();
  }
  void Write(Database& db, int record, int field, const Bytes& value) {
    ASSERT_EQ(SetCurrentRecord(db, record), DbOk);
    ASSERT_EQ(WriteFieldData(db, field, value.data(), static_cast<int>(value.size())), DbOk);
  }
};

TEST_F(FaultInjectionIndexUpdate, FieldHoldsOldOrNewAndIndexesMatch) {
  Database db;
  ASSERT_EQ(Open(db), DbOk);
  CheckIndexes(db, kRecords);
  db.CloseFiles();
  std::mt19937 rng(9);
  for (int c = 0; c < 12; ++c) {
    const int record = static_cast<int>(rng() % kRecords);
    const bool text = c % 3 == 2;
    SCOPED_TRACE("case " + std::to_string(c) + ", record " + std::to_string(record));
    EveryFailure(record, text ? 1 : 0,
                 text ? Text("T" + std::to_string(rng() % 9)) : Int(rng() % 40 - 5), kRecords, 2);
    if (HasFailure()) return;
  }
}

// One long update bracket whose pages overflow the cache, so that evictions write pages
// before the bracket ends: a failure anywhere in it leaves the index as it was.
TEST_F(FaultInjection, EvictedPagesOfAFailedUpdateAreRolledBack) {
  DataFileLayout d;
  d.fields = {{"t", TextField, 4, 80}};
  d.records.push_back(RecordBuilder(84).bytes);
  WriteDataFile(dir.File("db.edb"), d);
  IndexFileLayout s;
  s.keys = {{"t", -80}};  // 6 entries a page: 120 keys fill some 30 pages
  WriteBytes(dir.File("ix.ENX"), BuildIndexFile(s));
  indexNames = {"ix"};
  Keep();
  const Bytes original = ReadBytes(dir.File("ix.ENX"));
  auto key = [](int i) {
    Bytes k(80, 0);
    const std::string text = "key" + std::to_string(i * 7919 % 1000);
    std::copy(text.begin(), text.end(), k.begin());
    return k;
  };
  for (int n = 1;; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n) + " fails");
    Restore();
    Database db;
    ASSERT_EQ(Open(db), DbOk);
    DbErrorCode rc = DbOk;
    bool reached;
    {
      Injector fail(n);
      IndexAccess access(*db.indexFiles[0], *db.indexInfos[0]);
      rc = access.BeginIndexUpdate();
      for (int i = 0; i < 120 && rc == DbOk; ++i) rc = InsertKey(access, key(i).data(), i, true);
      const DbErrorCode end = access.EndIndexUpdate();
      if (rc == DbOk) rc = end;
      reached = Injector::Reached();
    }
    ParsedIndex p = ParseIndex(ReadWhole(dir.File("ix.ENX")), *db.indexInfos[0]);
    ASSERT_EQ(p.error, "");
    if (!reached) {
      ASSERT_EQ(rc, DbOk);
      EXPECT_EQ(p.entries.size(), 120u);
      EXPECT_GT(p.pageCount, kIndexCachePages);
      break;
    }
    ASSERT_NE(rc, DbOk);
    // Pages written past the old end may stay; the header and the tree are the old ones.
    const Bytes now = ReadBytes(dir.File("ix.ENX"));
    ASSERT_GE(now.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), now.begin()));
  }
}

// Memo values of several lengths in the auxiliary file: a value that grows, shrinks, empties
// and starts, each with every operation failing in turn. A failed write puts back every byte
// and the file's length, so that no block it appended is left past the block count.
TEST_F(FaultInjection, AuxChainHoldsOldOrNewValue) {
  constexpr int kMemos = 4;
  DataFileLayout d;
  d.fields = {{"n", IntField, 4, 0}, {"m", MemoField, 8, 0}};
  d.recordSize = 12;
  for (int r = 0; r < kMemos; ++r) d.records.push_back(RecordBuilder(12, r + 1).bytes);
  WriteDataFile(dir.File("db.edb"), d);
  WriteBytes(dir.File("db.EDT"), BuildAuxFile(AuxFileLayout{}));
  {
    Database db;
    ASSERT_EQ(Open(db), DbOk);
    const std::pair<int, size_t> values[] = {{0, 1200}, {1, 300}, {2, 700}};
    for (const auto& [r, length] : values) {
      const Bytes v = Text(std::string(length, static_cast<char>('a' + r)));
      ASSERT_EQ(SetCurrentRecord(db, r), DbOk);
      ASSERT_EQ(WriteFieldData(db, 1, v.data(), static_cast<int>(v.size())), DbOk);
    }
  }
  Keep();
  const struct {
    int record;
    size_t length;
  } cases[] = {{0, 1600}, {0, 400}, {2, 0}, {3, 900}, {1, 1100}};
  for (const auto& c : cases) {
    SCOPED_TRACE("record " + std::to_string(c.record) + " gets " + std::to_string(c.length));
    EveryFailure(c.record, 1, Text(std::string(c.length, 'x')), kMemos, 2, true);
    if (HasFailure()) return;
  }
}

// A text field without an index: one write, which fails or not.
TEST_F(FaultInjection, PlainFieldHoldsOldOrNewValue) {
  WriteDataFile(dir.File("db.edb"), SmallLayout(3));
  Keep();
  EveryFailure(1, 1, Text("new"), 3, 2, true);
}

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A process saves days (four texts in each of 50 records, as the timetable does) and moves an
// index with every save, and is killed at a random moment, again and again for a few seconds:
// each time, the data file and the index open again.
TEST_F(FaultInjectionIndexUpdate, KilledWriterLeavesFilesThatOpen) {
  std::mt19937 rng(3);
  int kills = 0;
  const double end = Seconds() + 4;
  while (kills < 300 && Seconds() < end) {
    const unsigned seed = static_cast<unsigned>(rng());
    ForkedChild writer(
        [&](const ForkedChild::Ready& ready) {
          Database db;
          const DbErrorCode rc = Open(db);
          ready(rc);
          std::mt19937 own(seed);
          for (int round = 0; rc == DbOk; ++round) {
            const int first = static_cast<int>(own() % (kRecords - 50));
            for (int r = first; r < first + 50; ++r) {
              SetCurrentRecord(db, r);
              const Bytes t = Text("d" + std::to_string(own() % 20));
              WriteFieldData(db, 1, t.data(), static_cast<int>(t.size()));
              const Bytes k = Int(static_cast<int32_t>(own() % 60));
              WriteFieldData(db, 0, k.data(), 4);
            }
          }
        },
        false);
    ASSERT_EQ(writer.status(), DbOk);
    usleep(static_cast<useconds_t>(rng() % 3000));
    kill(writer.pid(), SIGKILL);
    writer.Release();
    ++kills;
    Database db;
    ASSERT_EQ(Open(db), DbOk) << "after kill " << kills;
  }
  EXPECT_GE(kills, 100);
}

}  // namespace
}  // namespace tvdb
