// The B-tree operations, on index files made by the fixture writers and checked page by page;
// and seeded sequences of field writes checked after every step against an in-memory model.
#include "dbengine/index_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "aux_index_fixture.h"
#include "dbengine/cipher_file.h"
#include "dbengine/database.h"
#include "dbengine/index_access.h"
#include "dbengine/index_file.h"
#include "dbengine/records.h"
#include "fork_child.h"

namespace tvdb {
namespace {

using namespace fixture;

IndexInfo InfoFor(int32_t pageSize, std::vector<int32_t> codes, int32_t mode = 0,
                  int32_t flags = 0) {
  IndexInfo info;
  info.collationMode = mode;
  info.collationFlags = flags;
  info.pageSize = pageSize;
  info.keyFieldCount = static_cast<int32_t>(codes.size());
  for (size_t i = 0; i < codes.size(); ++i) {
    info.typeCodes[i] = codes[i];
    info.fieldNumbers[i] = static_cast<int32_t>(i);
    info.keyLength += KeyFieldWidth(codes[i]);
  }
  info.keysPerPage = KeysPerPage(pageSize, info.keyLength);
  info.half = info.keysPerPage / 2;
  return info;
}

// An empty index file of 80-byte text keys in 512-byte pages (6 per page, half 3), opened
// directly, and operations through a fresh IndexAccess each, as the field write makes them.
class IndexTree : public ::testing::Test {
 protected:
  void SetUp() override {
    IndexFileLayout s;
    s.keys = {{"t", -80}};
    WriteBytes(path(), BuildIndexFile(s));
    ASSERT_EQ(file.Open(path(), FileAccess::ReadWrite, FileShare::DenyNone), 0);
  }
  std::string path() const { return dir.File("t.ENX"); }
  Bytes Key(const std::string& text) {
    Bytes k(80, 0);
    std::memcpy(k.data(), text.data(), std::min<size_t>(text.size(), 80));
    return k;
  }
  DbErrorCode Insert(const std::string& k, int32_t r) {
    IndexAccess a(file, info);
    return InsertKey(a, Key(k).data(), r, true);
  }
  DbErrorCode Delete(const std::string& k, int32_t r) {
    IndexAccess a(file, info);
    return DeleteKey(a, Key(k).data(), r, true);
  }
  ParsedIndex Parse() { return ParseIndex(ReadWhole(path()), info); }
  std::vector<std::pair<std::string, int32_t>> Entries() {
    std::vector<std::pair<std::string, int32_t>> out;
    for (const ParsedEntry& e : Parse().entries)
      out.emplace_back(reinterpret_cast<const char*>(e.key.data()), e.record);
    return out;
  }

  TempDir dir;
  IndexInfo info = InfoFor(512, {-80});
  CipherFile file{"", 0};
};

TEST_F(IndexTree, RootLeafSplitsAtTheSeventhEntry) {
  for (int r = 0; r < 6; ++r) ASSERT_EQ(Insert(std::string(1, char('a' + r)), r), DbOk);
  ParsedIndex p = Parse();
  EXPECT_EQ(p.root, 1);
  EXPECT_EQ(p.pageCount, 2);
  ASSERT_EQ(Insert("g", 6), DbOk);
  p = Parse();
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.pageCount, 4);
  EXPECT_EQ(p.root, 3);  // a new root above the old leaf and its new right page
  const Bytes file = ReadBytes(path());
  const uint8_t* root = file.data() + 3 * 512;
  EXPECT_EQ(GetI16(root + 2), 1);
  EXPECT_EQ(GetI32(root + 4), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(root + 8), "c");  // the left page's last key
  EXPECT_EQ(GetI32(root + 4 + 84), 2);
  EXPECT_EQ(GetI16(file.data() + 512 + 2), 3);
  EXPECT_EQ(GetI16(file.data() + 1024 + 2), 4);
  // The pair that is already there changes nothing.
  const Bytes before = ReadBytes(path());
  EXPECT_EQ(Insert("g", 6), DbOk);
  EXPECT_EQ(ReadBytes(path()), before);
}

TEST_F(IndexTree, EqualKeysAreOrderedByRecordAcrossLeaves) {
  for (int r : {1, 2, 3, 9, 10, 11, 12, 13, 14, 15}) ASSERT_EQ(Insert("k", r), DbOk);
  ASSERT_EQ(Insert("a", 4), DbOk);
  ASSERT_EQ(Insert("z", 4), DbOk);
  ASSERT_EQ(Insert("k", 5), DbOk);
  ParsedIndex p = Parse();
  ASSERT_EQ(p.error, "");
  EXPECT_GE(p.leafPages, 3);
  std::vector<int32_t> ks;
  for (auto& [k, r] : Entries())
    if (k == "k") ks.push_back(r);
  EXPECT_EQ(ks, (std::vector<int32_t>{1, 2, 3, 5, 9, 10, 11, 12, 13, 14, 15}));
  // The entry after the run has another key with the very record: the new pair still goes in.
  ASSERT_EQ(Insert("l", 20), DbOk);
  ASSERT_EQ(Insert("k", 20), DbOk);
  auto all = Entries();
  EXPECT_NE(std::find(all.begin(), all.end(), std::make_pair(std::string("k"), 20)), all.end());
  // Another record under a present key, and a missing key, are not there.
  EXPECT_EQ(Delete("k", 4), DbErrIndexEntryNotFound);
  EXPECT_EQ(Delete("q", 1), DbErrIndexEntryNotFound);
  EXPECT_EQ(Delete("k", 16), DbErrIndexEntryNotFound);
  EXPECT_EQ(Delete("k", 15), DbOk);
  EXPECT_EQ(Delete("k", 15), DbErrIndexEntryNotFound);
  EXPECT_EQ(Parse().error, "");
}

TEST_F(IndexTree, RemovalRefreshesSeparatorsFreesPagesAndShrinks) {
  for (int r = 0; r < 7; ++r) ASSERT_EQ(Insert(std::string(1, char('a' + r)), r), DbOk);
  // Deleting the left leaf's last entry rewrites the separator above it.
  ASSERT_EQ(Delete("c", 2), DbOk);
  Bytes f = ReadBytes(path());
  EXPECT_STREQ(reinterpret_cast<const char*>(f.data() + 3 * 512 + 8), "b");
  EXPECT_EQ(Parse().error, "");
  // Emptying the left leaf frees it; the root with one separator gives way to its child.
  ASSERT_EQ(Delete("a", 0), DbOk);
  ASSERT_EQ(Delete("b", 1), DbOk);
  ParsedIndex p = Parse();
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.root, 2);
  EXPECT_EQ(p.freeCount, 1);
  EXPECT_EQ(p.firstFree, 1);
  for (int r = 3; r < 7; ++r) ASSERT_EQ(Delete(std::string(1, char('a' + r)), r), DbOk);
  p = Parse();
  EXPECT_EQ(p.error, "");
  EXPECT_TRUE(p.entries.empty());
  EXPECT_EQ(p.root, 2);  // the root leaf is emptied in place, never freed
}

TEST_F(IndexTree, UpdateKeySkipsEqualFormsAndInsertsWithoutOldEntry) {
  info.collationFlags = kCollateIgnoreCase;
  IndexAccess a(file, info);
  EXPECT_EQ(UpdateKey(a, Key("abc").data(), Key("ABC").data(), 1), DbOk);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(UpdateKey(a, Key("abc").data(), Key("xyz").data(), 1), DbOk);
  EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, int32_t>>{{"XYZ", 1}}));
  IndexAccess b(file, info);
  EXPECT_EQ(UpdateKey(b, Key("xyz").data(), Key("q").data(), 1), DbOk);
  EXPECT_EQ(Entries(), (std::vector<std::pair<std::string, int32_t>>{{"Q", 1}}));
}

// A second process that updates the index while this one holds the bracket gets -13;
// an update whose keys are equal takes no lock and still succeeds.
TEST_F(IndexTree, UpdateBracketLocksOutOtherProcesses) {
  IndexAccess holder(file, info);
  ASSERT_EQ(holder.BeginIndexUpdate(), DbOk);
  ForkedChild child([&](const ForkedChild::Ready& ready) {
    CipherFile own("", 0);
    if (own.Open(path(), FileAccess::ReadWrite, FileShare::DenyNone) != 0) ready(-100);
    IndexAccess a(own, info);
    const DbErrorCode locked = UpdateKey(a, Key("a").data(), Key("b").data(), 1);
    const DbErrorCode same = UpdateKey(a, Key("a").data(), Key("a").data(), 1);
    ready(same == DbOk ? locked : -99);
  });
  EXPECT_EQ(child.status(), DbErrLockViolation);
  child.Release();
  EXPECT_EQ(holder.EndIndexUpdate(), DbOk);
  EXPECT_EQ(Insert("a", 1), DbOk);
}

TEST_F(IndexTree, PageCacheEvictsInThrees) {
  // 22 pages: pages 2 to 21 are free, the list runs 2, 3, ..., 21.
  IndexFileLayout s;
  s.keys = {{"t", -80}};
  s.pageCount = 22;
  s.freeCount = 20;
  s.firstFree = 2;
  for (int n = 2; n < 22; ++n) {
    Bytes page(512, 0);
    Put(page, 0, Le16(kPageFree));
    Put(page, kFreePrevOffset, Le32(n == 2 ? 0 : n - 1));
    Put(page, kFreeNextOffset, Le32(n == 21 ? 0 : n + 1));
    s.pages[n] = page;
  }
  WriteBytes(path(), BuildIndexFile(s));
  IndexAccess a(file, info);
  ASSERT_EQ(a.BeginIndexUpdate(), DbOk);
  Bytes buf(512);
  const uint64_t written = IndexTraffic().pagesWritten;
  for (int n = 1; n <= 18; ++n) {
    ASSERT_EQ(a.ReadPage(n, buf.data()), DbOk);
    if (n == 2) {
      ASSERT_EQ(a.WritePage(n, buf.data()), DbOk);
    }
  }
  EXPECT_EQ(a.CachedPageCount(), 18);
  EXPECT_TRUE(a.CachedPageDirty(1));
  ASSERT_EQ(a.ReadPage(19, buf.data()), DbOk);
  EXPECT_EQ(a.CachedPageCount(), 16);
  EXPECT_EQ(a.CachedPageNumber(0), 4);
  EXPECT_EQ(a.CachedPageNumber(15), 19);
  EXPECT_EQ(IndexTraffic().pagesWritten, written + 1);  // only the dirty page 2
  ASSERT_EQ(a.EndIndexUpdate(), DbOk);
  EXPECT_EQ(IndexTraffic().pagesWritten, written + 1);  // nothing changed since

  // Freeing a middle page puts it at the head of the list, before the old head.
  IndexAccess b(file, info);
  ASSERT_EQ(b.BeginIndexUpdate(), DbOk);
  ASSERT_EQ(b.AllocatePage(&s.root, buf.data()), DbOk);
  EXPECT_EQ(s.root, 2);
  ASSERT_EQ(b.FreePage(2, nullptr), DbOk);
  EXPECT_EQ(b.Header().FirstFree(), 2);
  EXPECT_EQ(b.Header().FreeCount(), 20);
  ASSERT_EQ(b.EndIndexUpdate(), DbOk);
  ParsedIndex p = Parse();
  EXPECT_EQ(p.error, "");

  // Freeing the last page drops every free page directly below it, down to page 1.
  IndexAccess c(file, info);
  ASSERT_EQ(c.BeginIndexUpdate(), DbOk);
  ASSERT_EQ(c.ReadPage(20, buf.data()), DbOk);
  Bytes leaf(512, 0);
  ASSERT_EQ(c.WritePage(21, leaf.data()), DbOk);  // page 21 in use as a leaf
  c.Header().Set(kIdxFreeCountOffset, 19);
  ASSERT_EQ(c.ReadPage(20, buf.data()), DbOk);
  PutI32(buf.data() + kFreeNextOffset, 0);
  ASSERT_EQ(c.WritePage(20, buf.data()), DbOk);
  ASSERT_EQ(c.FreePage(21, nullptr), DbOk);
  EXPECT_EQ(c.Header().PageCount(), 2);
  EXPECT_EQ(c.Header().FreeCount(), 0);
  EXPECT_EQ(c.Header().FirstFree(), 0);
  for (int slot = 0; slot < c.CachedPageCount(); ++slot) EXPECT_LT(c.CachedPageNumber(slot), 2);
  ASSERT_EQ(c.EndIndexUpdate(), DbOk);
  EXPECT_EQ(ReadBytes(path()).size(), 1024u);
  EXPECT_EQ(Parse().error, "");
}

TEST_F(IndexTree, PathNodePoolKeepsWholeChainsUpTo500) {
  IndexAccess a(file, info);
  auto chain = [&](int n) {
    PathNode* first = nullptr;
    PathNode* last = nullptr;
    for (int i = 0; i < n; ++i) {
      PathNode* node = new PathNode;
      node->up = last;
      if (last)
        last->down = node;
      else
        first = node;
      last = node;
    }
    return first;
  };
  a.ReleasePathNodes(chain(499));
  EXPECT_EQ(a.PoolSize(), 499);
  a.ReleasePathNodes(chain(3));
  EXPECT_EQ(a.PoolSize(), 502);  // a chain joins whole
  a.ReleasePathNodes(chain(3));
  EXPECT_EQ(a.PoolSize(), 502);  // past 500 its nodes are freed
  PathNode* n = a.NewPathNode();
  EXPECT_EQ(a.PoolSize(), 501);
  EXPECT_EQ(n->page, 0);
  EXPECT_EQ(n->up, nullptr);
  a.ReleasePathNodes(n);
}

// Hand-built three-level trees (one entry a leaf) whose middle inner page N is down to one
// separator, with full neighbours, so that a removal under N must borrow.
class IndexBorrow : public IndexTree {
 protected:
  Bytes Leaf(const std::string& k, int32_t r) {
    Bytes p(512, 0);
    Put(p, 0, Le16(kPageLeaf));
    Put(p, 2, Le16(1));
    Put(p, 4, Le32(static_cast<uint32_t>(r)));
    Put(p, 8, Key(k));
    return p;
  }
  Bytes Inner(const std::vector<int32_t>& children, const std::vector<std::string>& seps) {
    Bytes p(512, 0);
    Put(p, 0, Le16(kPageInner));
    Put(p, 2, Le16(static_cast<uint16_t>(seps.size())));
    for (size_t i = 0; i < children.size(); ++i) {
      Put(p, 4 + i * 84, Le32(static_cast<uint32_t>(children[i])));
      if (i < seps.size()) Put(p, 8 + i * 84, Key(seps[i]));
    }
    return p;
  }
  // groups: the leaf keys under each inner child of the root, in order; record = 10 * index,
  // except that a key given twice gets records 10 and 50.
  void Build(const std::vector<std::vector<std::string>>& groups) {
    IndexFileLayout s;
    s.keys = {{"t", -80}};
    int32_t next = 2 + static_cast<int32_t>(groups.size());
    std::vector<int32_t> inner;
    std::vector<std::string> rootSeps;
    std::map<std::string, int> seen;
    for (size_t g = 0; g < groups.size(); ++g) {
      std::vector<int32_t> leaves;
      for (const std::string& k : groups[g]) {
        s.pages[next] = Leaf(k, seen[k]++ ? 50 : 10);
        leaves.push_back(next++);
      }
      std::vector<std::string> seps(groups[g].begin(), groups[g].end() - 1);
      s.pages[2 + static_cast<int32_t>(g)] = Inner(leaves, seps);
      inner.push_back(2 + static_cast<int32_t>(g));
      if (g + 1 < groups.size()) rootSeps.push_back(groups[g].back());
    }
    s.pages[1] = Inner(inner, rootSeps);
    s.pageCount = next;
    WriteBytes(path(), BuildIndexFile(s));
    ASSERT_EQ(Parse().error, "");
  }
};

TEST_F(IndexBorrow, FromTheLeftWhenTheLastChildGoes) {
  // N's own largest key goes with its last child: the root's separator for N must follow,
  // or a search for that key stops in N and misses the equal entry in the page after it.
  Build({{"a", "b", "c", "d", "e", "f", "g"}, {"h", "i"}, {"i", "j", "k", "l", "m", "n", "o"}});
  ASSERT_EQ(Delete("i", 10), DbOk);
  ParsedIndex p = Parse();
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.entries.size(), 15u);
  EXPECT_EQ(Delete("i", 50), DbOk);
  EXPECT_EQ(Parse().error, "");
  EXPECT_EQ(Parse().entries.size(), 14u);
}

TEST_F(IndexBorrow, FromTheLeftAndTheRight) {
  Build({{"a", "b", "c", "d", "e", "f", "g"}, {"h", "i"}, {"j", "k", "l", "m", "n", "o", "p"}});
  ASSERT_EQ(Delete("h", 10), DbOk);  // N keeps its last child: its largest key stays
  EXPECT_EQ(Parse().error, "");
  // The first inner page borrows from its right neighbour, losing either of its children.
  for (const char* gone : {"a", "b"}) {
    Build({{"a", "b"}, {"c", "d", "e", "f", "g", "h", "i"}});
    ASSERT_EQ(Delete(gone, 10), DbOk);
    ParsedIndex p = Parse();
    EXPECT_EQ(p.error, "") << gone;
    ASSERT_EQ(p.entries.size(), 8u);
    for (const ParsedEntry& e : p.entries)
      EXPECT_STRNE(reinterpret_cast<const char*>(e.key.data()), gone);
    for (const ParsedEntry& e : p.entries) {
      const std::string k(reinterpret_cast<const char*>(e.key.data()));
      ASSERT_EQ(Delete(k, 10), DbOk) << k;
      ASSERT_EQ(Parse().error, "") << k;
    }
    EXPECT_TRUE(Parse().entries.empty());
  }
}

// Seeded inserts and deletes straight on the tree, growing it to hundreds of entries of few
// keys and emptying it again, checked against a set after every step.
TEST_F(IndexTree, SeededInsertsAndDeletesMatchTheModel) {
  for (unsigned seed : {11u, 12u, 13u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SetUp();
    std::mt19937 rng(seed);
    std::set<std::pair<std::string, int32_t>> model;
    for (int step = 0; step < 2400; ++step) {
      const bool growing = (step / 400) % 2 == 0;
      const std::string key = "k" + std::to_string(rng() % (step % 800 < 400 ? 12 : 60));
      const int32_t record = static_cast<int32_t>(rng() % 150);
      if (model.empty() || rng() % 10 < (growing ? 7u : 3u)) {
        ASSERT_EQ(Insert(key, record), DbOk) << step;
        model.insert({key, record});
      } else {
        // The smallest, the largest or any: pages empty from the edges, beside full ones.
        auto it = model.begin();
        const unsigned pick = rng() % 3;
        if (pick == 1)
          it = std::prev(model.end());
        else if (pick == 2)
          std::advance(it, rng() % model.size());
        const auto [k, r] = *it;
        ASSERT_EQ(Delete(k, r), DbOk) << step;
        model.erase(it);
        ASSERT_EQ(Delete(k, r), DbErrIndexEntryNotFound) << step;
      }
      ParsedIndex p = Parse();
      ASSERT_EQ(p.error, "") << "step " << step;
      std::vector<std::pair<std::string, int32_t>> got;
      for (const ParsedEntry& e : p.entries)
        got.emplace_back(reinterpret_cast<const char*>(e.key.data()), e.record);
      const std::vector<std::pair<std::string, int32_t>> want(model.begin(), model.end());
      ASSERT_EQ(got, want) << "step " << step;
    }
  }
}

// ---- the model check through field writes ----

class IndexModel : public ::testing::Test {
 protected:
  static constexpr int kRecords = 200;
  static constexpr int kRecordSize = 84;  // word, int "k" at 4, 76-byte text "t" at 8

  void SetUp() override {
    DataFileLayout d;
    d.fields = {{"k", IntField, 4, 0}, {"t", TextField, 8, 76}};
    d.recordSize = kRecordSize;
    for (int r = 0; r < kRecords; ++r) d.records.push_back(RecordBuilder(kRecordSize).bytes);
    WriteDataFile(dir.File("m.edb"), d);
    // Text then int, 80 bytes, pinyin mode 2 ignoring case: 6 entries a page.
    IndexFileLayout a;
    a.keys = {{"t", -76}, {"k", 3}};
    a.mode = 2;
    a.flags = kCollateIgnoreCase | kCollateIgnoreSpaces;
    WriteBytes(dir.File("a.ENX"), BuildIndexFile(a));
    // The int alone: 63 entries a page, and runs of equal keys across leaves.
    IndexFileLayout b;
    b.keys = {{"k", 3}};
    WriteBytes(dir.File("b.ENX"), BuildIndexFile(b));
    std::vector<std::string> names{"a", "b"};
    ASSERT_EQ(db.OpenDatabaseFiles(dir.File("m.edb"), nullptr, false, 0, nullptr, &names), DbOk);
    models[0].info = *db.indexInfos[0];
    models[1].info = *db.indexInfos[1];
    records.assign(kRecords, Bytes(kRecordSize, 0));
  }

  // Writes one field as the commands do and moves the model's entries as UpdateKey should.
  void Write(int record, int field, const Bytes& value) {
    ASSERT_EQ(SetCurrentRecord(db, record), DbOk);
    Bytes before = records[record];
    Bytes& after = records[record];
    const FieldDescriptor& d = db.descriptors[field];
    std::fill_n(after.begin() + d.Offset(), d.RecordWidth(), 0);
    std::copy_n(value.begin(), std::min<size_t>(value.size(), d.RecordWidth()),
                after.begin() + d.Offset());
    ASSERT_EQ(WriteFieldData(db, field, value.data(), static_cast<int>(value.size())), DbOk);
    for (ModelIndex& m : models) m.Update(db, record, before, after);
  }

  // The index file as parsed from disk against the model.
  void Check(int which, const std::string& step) {
    const ModelIndex& m = models[which];
    ParsedIndex p = ParseIndex(ReadWhole(dir.File(which == 0 ? "a.ENX" : "b.ENX")), m.info);
    ASSERT_EQ(m.Mismatch(p), "") << step;
    maxDepth[which] = std::max(maxDepth[which], p.depth);
  }

  TempDir dir;
  Database db;
  ModelIndex models[2];
  std::vector<Bytes> records;
  int maxDepth[2] = {0, 0};
};

Bytes Int(int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
Bytes Txt(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

TEST_F(IndexModel, SeededFieldWritesKeepBothIndexesInStep) {
  // Texts that fold together in pinyin mode 2 with case and spaces ignored.
  const std::vector<std::string> texts = {"",
                                          "张",
                                          "脏",
                                          "zhang",
                                          "ZHANG",
                                          "z hang",
                                          "林",
                                          "宁",
                                          "a",
                                          "b",
                                          "你好",
                                          "女孩",
                                          std::string(60, 'x') + "1",
                                          std::string(60, 'x') + "2"};
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int step = 0; step < 1600; ++step) {
      const int record = static_cast<int>(rng() % kRecords);
      // Phases: keys drawn from a window sliding right, then left (pages empty behind it and
      // fill before it: merges and borrows on both sides), then crowded into two keys (long
      // runs of equal keys), then spread out.
      const int phase = (step / 400) % 4, s = step % 400;
      int32_t k = 0;
      switch (phase) {
        case 0:
          k = s + static_cast<int32_t>(rng() % 40);
          break;
        case 1:
          k = 400 - s + static_cast<int32_t>(rng() % 40);
          break;
        case 2:
          k = static_cast<int32_t>(rng() % 2);
          break;
        default:
          k = static_cast<int32_t>(rng() % 1000);
          break;
      }
      if (rng() % 4 == 0)
        Write(record, 1, Txt(texts[rng() % (phase == 3 ? texts.size() : 3)]));
      else
        Write(record, 0, Int(k));
      if (HasFatalFailure()) return;
      Check(0, "step " + std::to_string(step));
      Check(1, "step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GE(maxDepth[0], 3);  // inner pages split, merged and borrowed from
  EXPECT_GE(maxDepth[1], 2);
}

TEST_F(IndexModel, UnchangedValueTouchesNoIndex) {
  Write(5, 0, Int(7));
  const Bytes a = ReadBytes(dir.File("a.ENX")), b = ReadBytes(dir.File("b.ENX"));
  const uint64_t written = IndexTraffic().pagesWritten;
  Write(5, 0, Int(7));
  EXPECT_EQ(IndexTraffic().pagesWritten, written);
  EXPECT_EQ(ReadBytes(dir.File("a.ENX")), a);
  EXPECT_EQ(ReadBytes(dir.File("b.ENX")), b);
  Check(0, "");
  Check(1, "");
}

}  // namespace
}  // namespace tvdb
