// The auxiliary file: its open checks and repair, block chains, the free list and the cut.
#include "dbengine/aux_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aux_index_fixture.h"
#include "dbengine/commands.h"
#include "dbengine/database.h"
#include "dbengine/errors.h"
#include "fork_child.h"

namespace tvdb {
namespace {

using namespace fixture;

int32_t At(const Bytes& f, size_t at) {
  return GetI32(f.data() + at);
}

class AuxFile : public ::testing::Test {
 protected:
  std::string path() const { return dir.File("db.EDT"); }
  DbErrorCode Open(const AuxFileLayout& s, bool readOnly = false) {
    WriteBytes(path(), BuildAuxFile(s));
    return Reopen(readOnly, s.password);
  }
  // The file as it is now.
  DbErrorCode Reopen(bool readOnly, const std::string& password = "") {
    file.reset();
    return OpenAuxiliaryFile(path(), password,
                             readOnly ? FileAccess::ReadOnly : FileAccess::ReadWrite,
                             FileShare::DenyNone, kFormatVersion, readOnly, &file);
  }
  uint32_t Store(const Bytes& value, uint32_t old) {
    uint32_t first = 99;
    EXPECT_EQ(WriteAuxValue(*file, value.data(), static_cast<int>(value.size()), old, &first),
              DbOk);
    return first;
  }
  Bytes Load(uint32_t first) {
    Bytes v{1, 2, 3};
    EXPECT_EQ(ReadAuxValue(*file, first, &v), DbOk);
    return v;
  }
  Bytes Header() { return ReadBytes(path()); }
  static Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
  }
  TempDir dir;
  std::unique_ptr<CipherFile> file;
};

TEST_F(AuxFile, OpenChecksInOrder) {
  struct Case {
    const char* what;
    std::function<void(AuxFileLayout&)> damage;
    DbErrorCode code;
  };
  const Case cases[] = {
      {"magic", [](AuxFileLayout& s) { s.magic = 0x54444558; }, DbErrAuxReadFailed},
      {"short header", [](AuxFileLayout& s) { s.length = 31; }, DbErrAuxReadFailed},
      {"block count 0", [](AuxFileLayout& s) { s.blockCount = 0; }, DbErrAuxReadFailed},
      {"free count = block count", [](AuxFileLayout& s) { s.freeCount = 1; }, DbErrAuxReadFailed},
      {"free count -1", [](AuxFileLayout& s) { s.freeCount = -1; }, DbErrAuxReadFailed},
      {"first free = block count", [](AuxFileLayout& s) { s.firstFree = 1; }, DbErrAuxReadFailed},
      {"version", [](AuxFileLayout& s) { s.version = 2; }, DbErrAuxVersion},
      {"version before size",
       [](AuxFileLayout& s) {
         s.version = 2;
         s.blockCount = 5;
       },
       DbErrAuxVersion},
  };
  for (const Case& c : cases) {
    AuxFileLayout s;
    c.damage(s);
    EXPECT_EQ(Open(s), c.code) << c.what;
    EXPECT_EQ(file, nullptr) << c.what;
  }
  file.reset();
  EXPECT_EQ(OpenAuxiliaryFile(dir.File("none.EDT"), "", FileAccess::ReadWrite, FileShare::DenyNone,
                              kFormatVersion, false, &file),
            DbErrAuxReadFailed);
}

TEST_F(AuxFile, ShortFileIsRefusedReadOnlyAndRepairedReadWrite) {
  AuxFileLayout s;
  s.blockCount = 4;
  s.blocks = {AuxBlock(0, 0, Pattern(10)), AuxBlock(0, 0, Pattern(20))};
  s.length = 3 * 512 + 100;
  EXPECT_EQ(Open(s, true), DbErrNotAux);
  EXPECT_EQ(At(Header(), kAuxBlockCountOffset), 4);
  ASSERT_EQ(Open(s, false), DbOk);
  EXPECT_EQ(At(Header(), kAuxBlockCountOffset), 3);
  EXPECT_EQ(Load(2), Pattern(20));
  // A file cut inside its header block keeps block 0: the next value goes to block 1.
  AuxFileLayout cut;
  cut.blockCount = 3;
  cut.length = 100;
  ASSERT_EQ(Open(cut, false), DbOk);
  EXPECT_EQ(At(Header(), kAuxBlockCountOffset), 1);
  EXPECT_EQ(Header().size(), 512u);  // so that a read-only open accepts it as well
  EXPECT_EQ(Reopen(true), DbOk);
  ASSERT_EQ(Reopen(false), DbOk);
  EXPECT_EQ(Store(Pattern(3), 0), 1u);
  EXPECT_EQ(At(Header(), kAuxMagicOffset), static_cast<int32_t>(kAuxMagic));
  EXPECT_EQ(Load(1), Pattern(3));
  // Longer than its blocks is accepted as it is.
  s.blockCount = 2;
  ASSERT_EQ(Open(s, true), DbOk);
  EXPECT_EQ(At(Header(), kAuxBlockCountOffset), 2);
}

TEST_F(AuxFile, ChainsTakeBlocksAndGiveThemBack) {
  ASSERT_EQ(Open(AuxFileLayout{}), DbOk);
  // One byte into an empty file appends block 1.
  uint32_t a = Store(Pattern(1), 0);
  EXPECT_EQ(a, 1u);
  Bytes f = Header();
  EXPECT_EQ(f.size(), 1024u);
  EXPECT_EQ(At(f, kAuxBlockCountOffset), 2);
  // 500 bytes take one block, 501 two, the second with 1 byte used and 499 zeros.
  a = Store(Pattern(500), a);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(Header().size(), 1024u);
  a = Store(Pattern(501), a);
  f = Header();
  EXPECT_EQ(f.size(), 1536u);
  EXPECT_EQ(At(f, 512 + kAuxNextOffset), 2);
  EXPECT_EQ(At(f, 1024 + kAuxPrevOffset), 1);
  EXPECT_EQ(At(f, 1024 + kAuxUsedOffset), 1);
  EXPECT_TRUE(std::all_of(f.begin() + 1024 + kAuxDataOffset + 1, f.end(),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(Load(a), Pattern(501));
  // An empty value gives the whole chain back; with nothing else stored the file is cut to 1.
  EXPECT_EQ(Store({}, a), 0u);
  f = Header();
  EXPECT_EQ(f.size(), 512u);
  EXPECT_EQ(At(f, kAuxBlockCountOffset), 1);
  EXPECT_EQ(At(f, kAuxFreeCountOffset), 0);
  EXPECT_EQ(At(f, kAuxFirstFreeOffset), 0);
  // Reading block 0 is the empty value.
  EXPECT_TRUE(Load(0).empty());
}

TEST_F(AuxFile, ShorterValueReusesItsBlocksAndFreesTheRest) {
  ASSERT_EQ(Open(AuxFileLayout{}), DbOk);
  const uint32_t a = Store(Pattern(1200), 0);  // blocks 1 2 3
  const uint32_t b = Store(Pattern(1), 0);     // block 4
  const uint32_t c = Store(Pattern(1), 0);     // block 5
  ASSERT_EQ(a, 1u);
  ASSERT_EQ(c, 5u);
  EXPECT_EQ(Store({}, b), 0u);           // block 4 free, the head of the list
  EXPECT_EQ(Store(Pattern(600), a), a);  // the same first block
  Bytes f = Header();
  EXPECT_EQ(At(f, 512 + kAuxUsedOffset), 500);
  EXPECT_EQ(At(f, 1024 + kAuxUsedOffset), 100);
  EXPECT_EQ(At(f, 1024 + kAuxNextOffset), 0);
  EXPECT_EQ(At(f, kAuxFirstFreeOffset), 3);
  EXPECT_EQ(At(f, kAuxFreeCountOffset), 2);
  EXPECT_EQ(At(f, 3 * 512 + kAuxPrevOffset), 0);
  EXPECT_EQ(At(f, 3 * 512 + kAuxNextOffset), 4);
  EXPECT_EQ(At(f, 3 * 512 + kAuxUsedOffset), 0);
  EXPECT_EQ(At(f, 4 * 512 + kAuxPrevOffset), 3);
  EXPECT_EQ(Load(a), Pattern(600));
  // A longer value reuses its chain, then the free list from its head, then appends.
  EXPECT_EQ(Store(Pattern(2600), a), a);
  f = Header();
  EXPECT_EQ(At(f, kAuxFreeCountOffset), 0);
  EXPECT_EQ(At(f, kAuxBlockCountOffset), 8);  // blocks 6 and 7 appended
  EXPECT_EQ(At(f, 512 + kAuxNextOffset), 2);
  EXPECT_EQ(At(f, 1024 + kAuxNextOffset), 3);
  EXPECT_EQ(At(f, 3 * 512 + kAuxNextOffset), 4);
  EXPECT_EQ(At(f, 4 * 512 + kAuxNextOffset), 6);
  EXPECT_EQ(Load(a), Pattern(2600));
  EXPECT_EQ(Load(c), Pattern(1));
  // Freeing the value in the last block cuts the file past every free block below it.
  EXPECT_EQ(Store({}, a), 0u);
  EXPECT_EQ(Store({}, c), 0u);
  f = Header();
  EXPECT_EQ(At(f, kAuxBlockCountOffset), 1);
  EXPECT_EQ(At(f, kAuxFreeCountOffset), 0);
  EXPECT_EQ(f.size(), 512u);
}

TEST_F(AuxFile, DamagedChainsFailWithoutLooping) {
  AuxFileLayout s;
  s.blockCount = 3;
  s.blocks = {AuxBlock(0, 2, Pattern(500)), AuxBlock(1, 1, Pattern(500))};  // 1 -> 2 -> 1 ...
  ASSERT_EQ(Open(s), DbOk);
  Bytes v;
  EXPECT_EQ(ReadAuxValue(*file, 1, &v), DbErrAuxAccess);
  uint32_t first = 0;
  EXPECT_EQ(WriteAuxValue(*file, nullptr, 0, 1, &first), DbErrAuxAccess);
  Bytes bad = AuxBlock(0, 0, {});
  Put(bad, kAuxUsedOffset, Le32(501));
  s.blocks = {bad};
  s.blockCount = 2;
  ASSERT_EQ(Open(s), DbOk);
  EXPECT_EQ(ReadAuxValue(*file, 1, &v), DbErrAuxAccess);
  EXPECT_EQ(ReadAuxValue(*file, 9, &v), DbErrAuxAccess);  // beyond the file
}

// A sound file: A in blocks 1 and 2, block 3 free, B in block 4.
AuxFileLayout TwoValuesAndAFreeBlock() {
  AuxFileLayout s;
  s.blockCount = 5;
  s.freeCount = 1;
  s.firstFree = 3;
  s.blocks = {AuxBlock(0, 2, Bytes(500, 'a')), AuxBlock(1, 0, Bytes(100, 'a')), AuxBlock(0, 0, {}),
              AuxBlock(0, 0, Bytes(50, 'b'))};
  return s;
}

void SetLink(AuxFileLayout& s, int block, int offset, int32_t value) {
  Put(s.blocks[block - 1], offset, Le32(static_cast<uint32_t>(value)));
}

// Counts and links that a damaged file gets wrong: the write stops with -59 before its first
// byte is written, and the values that were sound still read back.
TEST_F(AuxFile, DamagedCountsAndLinksStopTheWriteBeforeItWrites) {
  struct Case {
    const char* what;
    std::function<void(AuxFileLayout&)> damage;
    size_t length;  // of the value written
    uint32_t old;   // the chain it replaces: 0, A (1) or B (4)
    bool aDamaged = false;
  };
  const Case cases[] = {
      {"free head names a block in use", [](AuxFileLayout& s) { s.firstFree = 2; }, 100, 0},
      {"free head in use, met when giving back", [](AuxFileLayout& s) { s.firstFree = 4; }, 100, 1},
      {"block count below a live chain's end",
       [](AuxFileLayout& s) { s.blockCount = 2, s.freeCount = 0, s.firstFree = 0; }, 100, 0},
      {"block count below the chain rewritten",
       [](AuxFileLayout& s) { s.blockCount = 2, s.freeCount = 0, s.firstFree = 0; }, 1200, 1},
      {"chain links to itself", [](AuxFileLayout& s) { SetLink(s, 2, kAuxNextOffset, 2); }, 100, 1,
       true},
      {"chain links back", [](AuxFileLayout& s) { SetLink(s, 2, kAuxNextOffset, 1); }, 1500, 1,
       true},
      {"chain link negative", [](AuxFileLayout& s) { SetLink(s, 2, kAuxNextOffset, -1); }, 100, 1,
       true},
      {"free count over a shorter list", [](AuxFileLayout& s) { s.freeCount = 2; }, 1200, 0},
      {"free count over a shorter list, given back", [](AuxFileLayout& s) { s.freeCount = 4; }, 0,
       1},
      {"free list runs into a value, met on a shrink",
       [](AuxFileLayout& s) { SetLink(s, 3, kAuxNextOffset, 2), s.freeCount = 2; }, 0, 4},
      {"free list longer than its count, met on a shrink",
       [](AuxFileLayout& s) {
         s.blocks.insert(s.blocks.begin() + 3, AuxBlock(3, 0, {}));  // block 4 free, B in 5
         s.blockCount = 6;
         SetLink(s, 3, kAuxNextOffset, 4);
       },
       0, 5},
  };
  for (const Case& c : cases) {
    AuxFileLayout s = TwoValuesAndAFreeBlock();
    c.damage(s);
    ASSERT_EQ(Open(s), DbOk) << c.what;
    const Bytes before = ReadBytes(path());
    const Bytes value = Pattern(c.length);
    uint32_t first = 99;
    EXPECT_EQ(WriteAuxValue(*file, value.data(), static_cast<int>(value.size()), c.old, &first),
              DbErrAuxAccess)
        << c.what;
    EXPECT_EQ(first, 0u) << c.what;
    EXPECT_EQ(ReadBytes(path()), before) << c.what;
    Bytes v;
    EXPECT_EQ(ReadAuxValue(*file, 1, &v), c.aDamaged ? DbErrAuxAccess : DbOk) << c.what;
    if (!c.aDamaged) {
      EXPECT_EQ(v, Bytes(600, 'a')) << c.what;
    }
  }
}

// A stray block (bytes used 0, on no chain and not on the free list) is not taken for free:
// the cut stops above it and its links are never followed.
TEST_F(AuxFile, ShrinkStopsAtAStrayBlock) {
  AuxFileLayout s = TwoValuesAndAFreeBlock();
  s.freeCount = 0;
  s.firstFree = 0;
  s.blocks[2] = AuxBlock(1, 1, {});  // block 3: links into A
  ASSERT_EQ(Open(s), DbOk);
  EXPECT_EQ(Store({}, 4), 0u);
  const Bytes f = Header();
  EXPECT_EQ(f.size(), 4u * 512);
  EXPECT_EQ(At(f, kAuxBlockCountOffset), 4);
  EXPECT_EQ(At(f, kAuxFreeCountOffset), 0);
  EXPECT_EQ(At(f, kAuxFirstFreeOffset), 0);
  EXPECT_EQ(Load(1), Bytes(600, 'a'));
  EXPECT_EQ(Store(Pattern(700), 0), 4u);  // appended where B was
  EXPECT_EQ(Load(1), Bytes(600, 'a'));
  EXPECT_EQ(Load(4), Pattern(700));
}

// A repair of a too-large block count leaves a header the next open accepts: a free list that
// no longer fits is dropped, one that fits is kept.
TEST_F(AuxFile, RepairedHeaderOpensAgain) {
  AuxFileLayout s;
  s.blockCount = 9;
  s.freeCount = 3;
  s.firstFree = 2;
  s.length = 512;
  ASSERT_EQ(Open(s), DbOk);
  Bytes f = Header();
  EXPECT_EQ(At(f, kAuxBlockCountOffset), 1);
  EXPECT_EQ(At(f, kAuxFreeCountOffset), 0);
  EXPECT_EQ(At(f, kAuxFirstFreeOffset), 0);
  EXPECT_EQ(Reopen(true), DbOk);

  s = TwoValuesAndAFreeBlock();
  s.blockCount = 7;
  ASSERT_EQ(Open(s), DbOk);
  f = Header();
  EXPECT_EQ(At(f, kAuxBlockCountOffset), 5);
  EXPECT_EQ(At(f, kAuxFreeCountOffset), 1);
  EXPECT_EQ(At(f, kAuxFirstFreeOffset), 3);
  EXPECT_EQ(Store(Pattern(10), 0), 3u);
}

// Another process holding a block's byte or the header's byte: reads and writes that need that
// byte fail with -13; a rewrite that fits its old chain never needs the header.
TEST_F(AuxFile, LockConflictsWithAnotherProcess) {
  ASSERT_EQ(Open(AuxFileLayout{}), DbOk);
  const uint32_t a = Store(Pattern(700), 0);  // blocks 1 and 2
  for (uint64_t byte : {uint64_t{0}, uint64_t{512}}) {
    ForkedChild child([&](const ForkedChild::Ready& ready) {
      EngineFile other;
      if (other.Open(path(), FileAccess::ReadWrite, FileShare::DenyNone) != 0) ready(-1);
      ready(other.LockRange(byte, 1));
    });
    ASSERT_EQ(child.status(), 0);
    Bytes v;
    uint32_t first = 0;
    if (byte == 0) {
      EXPECT_EQ(ReadAuxValue(*file, a, &v), DbOk);
      EXPECT_EQ(WriteAuxValue(*file, Pattern(900).data(), 900, a, &first), DbOk);
      EXPECT_EQ(WriteAuxValue(*file, Pattern(1100).data(), 1100, a, &first), DbErrLockViolation);
    } else {
      EXPECT_EQ(ReadAuxValue(*file, a, &v), DbErrLockViolation);
      EXPECT_EQ(WriteAuxValue(*file, Pattern(900).data(), 900, a, &first), DbErrLockViolation);
    }
    child.Release();
    EXPECT_EQ(Load(a), Pattern(900));
  }
}

// Memo and byte-set values through the field commands, in a password-protected database.
TEST_F(AuxFile, MemoAndByteSetValuesThroughTheCommands) {
  DataFileLayout d;
  d.fields = {{"memo", MemoField, 4, 0}, {"bin", ByteSetField, 8, 0}};
  d.recordSize = 12;
  d.records = {RecordBuilder(12).bytes, RecordBuilder(12).bytes};
  d.password = "pw";
  WriteDataFile(dir.File("db.EDB"), d);
  AuxFileLayout aux;
  aux.password = "pw";
  WriteBytes(path(), BuildAuxFile(aux));
  ASSERT_TRUE(OpenDatabase({TypedValue::Text(dir.File("db.EDB")), TypedValue::Absent(),
                            TypedValue::Absent(), TypedValue::Absent(), TypedValue::Absent(),
                            TypedValue::Text("pw")}))
      << DbLastError();
  for (size_t n : {0u, 1u, 500u, 501u, 100000u, 3u, 0u}) {
    std::string text(n, 'a');
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
    Bytes bytes = Pattern(n);
    ASSERT_TRUE(WriteField(TypedValue::Text("memo"), TypedValue::Text(text))) << n;
    ASSERT_TRUE(WriteField(TypedValue::Text("bin"), TypedValue::Bytes(bytes))) << n;
    EXPECT_EQ(ReadField(TypedValue::Text("memo")).text, text) << n;
    EXPECT_EQ(ReadField(TypedValue::Text("bin")).bytes, bytes) << n;
    EXPECT_EQ(DbLastError(), DbOk);
  }
  CloseDatabase();
  // Everything given back: the file is its header block again, enciphered past byte 4.
  const Bytes f = ReadBytes(path());
  EXPECT_EQ(f.size(), 512u);
  EXPECT_EQ(At(f, 0), static_cast<int32_t>(kAuxMagic));
  EXPECT_NE(At(f, kAuxBlockCountOffset), 1);
}

}  // namespace
}  // namespace tvdb
