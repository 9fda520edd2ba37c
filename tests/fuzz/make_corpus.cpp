// Writes the fuzz harnesses' seed inputs, made by the tests' fixture writers, into
// DIR/<harness>/ (the committed corpus is this program's output):
//
//   fuzz_corpus DIR
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "dbengine/database.h"
#include "dbengine/records.h"
#include "engine_test_support.h"
#include "fuzz_support.h"
#include "index_fuzz_data.h"

namespace tvdb::fuzz {
namespace {

using fixture::AuxBlock;
using fixture::AuxFileLayout;
using fixture::DataFileLayout;

// Set once by main before any seed is made, as Seed builds each path from it.
std::string g_root;

// Creates the harness's folder if needed and writes one input there. The name is the file name, so
// two seeds of one harness must not share it or the later one replaces the earlier.
void Seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = std::filesystem::path(g_root) / harness;
  std::filesystem::create_directories(dir);
  fixture::WriteBytes((dir / name).string(), bytes);
}

// Byte i is seed + 7i modulo 256, so Pattern(500, 1) begins 1, 8, 15. As 7 is odd, the bytes
// repeat only after 256, and patterns of two different seeds differ at every position, which shows
// up a block put in the wrong place.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// Values in blocks 1 and 2 (700 bytes), block 3 free, a value in block 4; 5 blocks.
AuxFileLayout AuxWithValues() {
  AuxFileLayout s;
  s.blockCount = 5;
  s.freeCount = 1;
  s.firstFree = 3;
  // The list starts at block 1, so four entries go with a count of 5. The first two numbers link a
  // chain both ways: block 1 names 2 as its next, and block 2 names 1 as the one before. The 700
  // bytes split as 500 + 200.
  s.blocks = {AuxBlock(0, 2, Pattern(500, 1)), AuxBlock(1, 0, Pattern(200, 2)), AuxBlock(0, 0, {}),
              AuxBlock(0, 0, Pattern(30, 3))};
  return s;
}

// A memo and a byte set at 4 and 8 of 12-byte records whose first blocks are 1 and 4.
DataFileLayout MemoLayout(const std::string& password) {
  DataFileLayout d;
  d.fields = {{"memo", MemoField, 4, 0}, {"bin", ByteSetField, 8, 0}};
  d.recordSize = 12;
  // Record 0 points at the chains that AuxWithValues starts in blocks 1 and 4, so the two layouts
  // must change together. Record 1 keeps zeros in both fields.
  d.records = {fixture::RecordBuilder(12).Set32(4, 1).Set32(8, 4).bytes,
               fixture::RecordBuilder(12).bytes};
  d.password = password;
  return d;
}

// Each input is a read-only byte, the data file's image as a section, then the auxiliary file's
// bytes up to the end. Four plans, each writable and read-only, give eight seeds for a harness.
void OpenReadSeeds(const std::string& harness, const std::string& password) {
  struct Plan {
    const char* name;
    DataFileLayout data;
    Bytes aux;
  };
  DataFileLayout small = fixture::SmallLayout(3), kinds = fixture::AllKindsLayout(3);
  small.password = kinds.password = password;
  // Values at the edges of their fields: a byte above 127, 16-bit and 64-bit numbers with the top
  // bit set, the largest signed 32-bit number, the bit pattern of a float infinity, and a text
  // that fills its 16 bytes with no room for a terminator.
  kinds.records[1] = fixture::RecordBuilder(64, 2)
                         .SetByte(4, 200)
                         .Set16(6, 0x8001)
                         .Set32(8, 0x7FFFFFFF)
                         .Set64(12, 1ull << 63)
                         .Set32(20, 0x7F800000)
                         .SetDouble(24, -1.5)
                         .SetByte(32, 1)
                         .SetDouble(36, 1e9)
                         .SetText(48, 16, "sixteen bytes!!!")
                         .bytes;
  DataFileLayout cut = fixture::SmallLayout(3);
  cut.password = password;
  // Five bytes short of the full image, measured on this same layout with its password already
  // set.
  cut.cutTo = fixture::PlainImage(cut).size() - 5;
  // The plans copy the layouts, so every change to small, kinds and cut has to be made above this
  // point.
  const Plan plans[] = {
      {"small", small, {}},
      {"kinds", kinds, {}},
      {"memo", MemoLayout(password), fixture::BuildAuxFile(AuxWithValues())},
      {"cut", cut, {}},
  };
  for (const Plan& p : plans) {
    for (int readOnly = 0; readOnly < 2; ++readOnly) {
      FuzzOutput out;
      out.U8(static_cast<uint8_t>(readOnly));
      Bytes image = fixture::PlainImage(p.data);
      if (p.data.cutTo) image.resize(*p.data.cutTo);
      out.Section(image);
      // Written without a length, so it must stay last. Only "memo" has such bytes; for the other
      // plans the input ends with the section.
      out.Raw(p.aux);
      Seed(harness, std::string(p.name) + (readOnly ? "-ro" : "-rw"), out.bytes);
    }
  }
}

// Each input is a cipher flag, the auxiliary file as a section, four first-block numbers, then
// operations of four bytes each.
void AuxChainSeeds() {
  struct Op {
    uint8_t what;  // slot, bit 2: read only
    uint16_t length;
    uint8_t seed;
  };
  struct Plan {
    const char* name;
    AuxFileLayout aux;
    // The first block of each slot's value, 0 for a slot that starts without one. The 1 and 4 used
    // below are the chain starts of AuxWithValues.
    uint32_t firsts[4];
    std::vector<Op> ops;
  };
  AuxFileLayout empty;
  AuxFileLayout shortFile = AuxWithValues();
  // The count now says 7, while the layout still lists blocks 1 to 4 only.
  shortFile.blockCount = 7;
  // The lengths are chosen around the 500 bytes that a full block holds in AuxWithValues: 501
  // needs a second block, 1200 needs three and 2600 six. In the first two plans every slot used
  // ends at length 0, so chains are given up as well as grown.
  const Plan plans[] = {
      {"grow-shrink",
       empty,
       {0, 0, 0, 0},
       {{0, 1, 1}, {1, 1200, 2}, {0, 501, 3}, {1, 0, 4}, {2, 2600, 5}, {0, 0, 6}, {2, 0, 7}}},
      {"values",
       AuxWithValues(),
       {1, 4, 0, 0},
       {{4, 0, 0}, {0, 100, 1}, {2, 900, 2}, {1, 0, 3}, {0, 1500, 4}, {2, 0, 5}, {0, 0, 6}}},
      {"repaired", shortFile, {1, 4, 0, 0}, {{1, 600, 1}, {0, 0, 2}, {3, 40, 3}}},
  };
  for (const Plan& p : plans) {
    // The two seeds of a plan differ only in this first byte; the image is the same in both.
    for (int enciphered = 0; enciphered < 2; ++enciphered) {
      FuzzOutput out;
      out.U8(static_cast<uint8_t>(enciphered));
      out.Section(fixture::BuildAuxFile(p.aux));
      for (uint32_t f : p.firsts) out.U32(f);
      for (const Op& op : p.ops) {
        out.U8(op.what);
        out.U16(op.length);
        out.U8(op.seed);
      }
      Seed("aux_chain", std::string(p.name) + (enciphered ? "-pw" : ""), out.bytes);
    }
  }
}

void IndexWriteSeeds() {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    // The standard fixes the output of mt19937 for a given seed, and plain remainders are taken
    // instead of library distributions, so each run gives the same bytes. Adding or reordering a
    // draw changes everything after it.
    std::mt19937 rng(seed);
    FuzzOutput out;
    // Seeds 1 to 4 give modes 1, 2, 0, 1 and, on the next line, flags 1, 2, 3, 0.
    out.U8(static_cast<uint8_t>(seed % 3));  // collation mode
    out.U8(static_cast<uint8_t>(seed & 3));  // flags
    for (int step = 0; step < 64; ++step) {
      // Keys from a window that slides right, then crowded into few values.
      out.U8(static_cast<uint8_t>(rng() % 160));
      out.U8(static_cast<uint8_t>(rng() % 3));
      out.U8(static_cast<uint8_t>(step < 40 ? step * 3 + rng() % 10 : rng() % 3));
      // ValueFor takes an int key modulo 9 when this byte is 0. With 0x80 it uses both bytes, so
      // seed 4 gets keys from 32768 up: a first byte of 126 gives 32894.
      out.U8(static_cast<uint8_t>(seed == 4 ? 0x80 : 0));
    }
    Seed("index_writes", "seeded-" + std::to_string(seed), out.bytes);
  }
}

// Index "z" as the engine leaves it once every keyed record has been written into an empty
// one, and half of them moved away and back, so that pages split, merge and go free.
Bytes GrownIndex(const fixture::IndexFileLayout& fileLayout) {
  fixture::TempDir dir;
  const std::vector<Bytes> keyed = KeyedRecords();
  fixture::WriteDataFile(dir.File("m.edb"),
                         IndexDataLayout(std::vector<Bytes>(
                             keyed.size(), fixture::RecordBuilder(kIndexRecordSize).bytes)));
  fixture::WriteBytes(dir.File("z.ENX"), fixture::BuildIndexFile(fileLayout));
  Database db;
  const std::vector<std::string> names{"z"};
  if (db.OpenDatabaseFiles(dir.File("m.edb"), nullptr, false, 0, nullptr, &names) != DbOk) {
    std::fprintf(stderr, "fuzz_corpus: the index does not open\n");
    std::exit(1);
  }
  // Reads the field's full record width from bytes, so the caller must supply that many. A failure
  // ends the program rather than letting a half-grown index become a seed.
  auto write = [&](int r, int field, const uint8_t* bytes) {
    const FieldDescriptor& d = db.descriptors[field];
    if (SetCurrentRecord(db, r) != DbOk ||
        WriteFieldData(db, field, bytes, static_cast<int>(d.RecordWidth())) != DbOk) {
      std::fprintf(stderr, "fuzz_corpus: a write failed\n");
      std::exit(1);
    }
  };
  // As an int this is 0x7E7E7E7E, 2122219134, far above the keyed values of 0 to 6. All records
  // moved away share one key, so only the record number orders them.
  const Bytes away(kIndexRecordSize, 0x7E);
  for (int r = 0; r < kKeyedRecords; ++r)
    for (int f = 0; f < kKeyFields; ++f) write(r, f, keyed[r].data() + db.descriptors[f].Offset());
  // One field at a time, so an index over two fields passes through a mixed key between the
  // writes.
  for (int r = 0; r < kKeyedRecords / 2; ++r)
    for (int f = 0; f < kKeyFields; ++f) write(r, f, away.data());
  for (int r = 0; r < kKeyedRecords / 2; ++r)
    for (int f = 0; f < kKeyFields; ++f) write(r, f, keyed[r].data() + db.descriptors[f].Offset());
  db.CloseFiles();
  return fixture::ReadBytes(dir.File("z.ENX"));
}

// Writes five grown indexes and five damaged copies of the first, each followed by 16 writes. They
// are grown from KeyedRecords because the harness puts those same records in its data file.
void IndexDamageSeeds() {
  struct Plan {
    const char* name;
    std::vector<fixture::KeyFieldLayout> keys;
    int32_t mode, flags;
  };
  const Plan plans[] = {
      {"tk", {{"t", -76}, {"k", IntField}}, 0, 0},
      {"tk-pinyin", {{"t", -76}, {"k", IntField}}, 1, kCollateIgnoreCase},
      {"tk-folded", {{"t", -76}, {"k", IntField}}, 2, kCollateIgnoreCase | kCollateIgnoreSpaces},
      {"kd", {{"k", IntField}, {"d", DoubleField}}, 0, 0},
      {"d", {{"d", DoubleField}}, 0, 0},
  };
  // One generator serves all the seeds in turn, so a seed added in the middle changes the writes
  // of those after it.
  std::mt19937 rng(7);
  auto seed = [&](const std::string& name, const Bytes& image) {
    FuzzOutput out;
    out.Section(image);
    for (int step = 0; step < 16; ++step) {
      out.U8(static_cast<uint8_t>(rng() % kKeyedRecords));
      out.U8(static_cast<uint8_t>(rng() % kKeyFields));
      out.U8(static_cast<uint8_t>(rng()));
      out.U8(0);
    }
    Seed("index_damage", name, out.bytes);
  };
  for (const Plan& p : plans) {
    fixture::IndexFileLayout fileLayout;
    fileLayout.keys = p.keys;
    fileLayout.mode = p.mode;
    fileLayout.flags = p.flags;
    seed(p.name, GrownIndex(fileLayout));
  }
  // Damage to the first tree: its root's first child names the root, two children name one
  // page, the free list starts at the root, the root's count beyond a page, the file cut.
  fixture::IndexFileLayout fileLayout;
  fileLayout.keys = plans[0].keys;
  const Bytes grown = GrownIndex(fileLayout);
  // The header holds the root as a page number, and pages are 512 bytes. The root is an inner
  // page: a page holds at most 6 of these keys, so 48 entries cannot fit in one.
  const size_t root = static_cast<size_t>(GetI32(grown.data() + kIdxRootOffset)) * 512;
  // Works on a fresh copy, so each seed carries one kind of damage.
  auto damaged = [&](const std::function<void(Bytes&)>& damage) {
    Bytes b = grown;
    damage(b);
    return b;
  };
  seed("tk-cycle", damaged([&](Bytes& b) {
         std::copy_n(b.begin() + kIdxRootOffset, 4, b.begin() + root + 4);
       }));
  // An entry is a 4-byte number and an 80-byte key, 76 of text and 4 of int. The first child is
  // therefore at 4 and the second at 4 + 84 = 88; other key fields would move it.
  seed("tk-shared-child",
       damaged([&](Bytes& b) { std::copy_n(b.begin() + root + 4, 4, b.begin() + root + 88); }));
  seed("tk-free-root", damaged([&](Bytes& b) {
         fixture::Put(b, kIdxFreeCountOffset, fixture::Le32(1));
         std::copy_n(b.begin() + kIdxRootOffset, 4, b.begin() + kIdxFirstFreeOffset);
       }));
  // Six entries end at 4 + 6 * 84 = 508, within the page; seven would end at 592.
  seed("tk-overfull",
       damaged([&](Bytes& b) { fixture::Put(b, root + kPageCountOffset, fixture::Le16(7)); }));
  seed("tk-cut", damaged([&](Bytes& b) { b.resize(b.size() - 512); }));
}

// Settings files as the program writes them and as a hand or another program may leave them.
// GBK names: \xCA\xC7\xB7\xF1\xB3\xF6\xB4\xED, \xB6\xA8\xCA\xB1\xB9\xD8\xBB\xFA and their keys.
void TextFileSeeds() {
  struct IniPlan {
    const char* name;
    std::string content, section, key, value;
  };
  const std::string error = "\xCA\xC7\xB7\xF1\xB3\xF6\xB4\xED",
                    shutdown = "\xB6\xA8\xCA\xB1\xB9\xD8\xBB\xFA";
  // Between them the plans cover blanks and quotes around values, a last line without an end, a
  // section not yet there, bare line feeds, names repeated in another case, and an empty file.
  const IniPlan ini[] = {
      {"settings",
       "[" + error + "]\r\nA=0\r\n[" + shutdown +
           "]\r\n\xCA\xB1=7\r\n  \xB7\xD6 = 29 \r\n\xC3\xEB=\"  5 \"\r\n",
       shutdown, "\xCA\xC7\xB7\xF1", "\xCA\xC7"},
      {"new-key-no-line-end", "[" + error + "]\r\nA=0", error, "B", "1"},
      {"new-section", "; note\r\n[x]\r\n  Key = old\r\n\r\n[y]\r\nk=1\r\n",
       "\xB7\xBD\xB0\xB8\xD1\xA1\xD6\xD0", "\xB7\xBD\xB0\xB8", "2"},
      {"lf-only-twice", "[x]\na=1\n[Y]\nb=2\n[y]\nb=3\n", "y", "B", "  padded "},
      {"empty", "", "s", "k", "\"quoted\""},
  };
  for (const IniPlan& p : ini) {
    FuzzOutput out;
    out.Section(Bytes(p.content.begin(), p.content.end()));
    out.Section(Bytes(p.section.begin(), p.section.end()));
    out.Section(Bytes(p.key.begin(), p.key.end()));
    // The harness takes the value as the rest of the input, so it has no length and comes last.
    out.Raw(Bytes(p.value.begin(), p.value.end()));
    Seed("ini_text", p.name, out.bytes);
  }

  struct StorePlan {
    const char* name;
    std::string content;
    uint8_t root;
    std::string key;
    uint32_t value;
  };
  // Covers a key already stored, an empty file, and hand-made lines: a signed number, a non-ASCII
  // one, mixed line ends, and a key asked for in another case that occurs under two roots.
  const StorePlan store[] = {
      {"stored", "[root-4]\r\nInstallCmd=dword:1073748480\r\nOther=text\r\n", 4, "InstallCmd", 5},
      {"empty", "", 4, "Run", static_cast<uint32_t>(-5)},
      {"by-hand", "[root-4]\r\nA=dword:+12\r\nB=dword:\xA3\xB1\r\n[root-1]\nA=dword:3", 1, "a",
       0x7FFFFFFF},
  };
  for (const StorePlan& p : store) {
    FuzzOutput out;
    out.Section(Bytes(p.content.begin(), p.content.end()));
    out.U8(p.root);
    out.Section(Bytes(p.key.begin(), p.key.end()));
    out.U32(p.value);
    Seed("value_store", p.name, out.bytes);
  }
}

}  // namespace
}  // namespace tvdb::fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_corpus DIR\n");
    return 2;
  }
  tvdb::fuzz::g_root = argv[1];
  tvdb::fuzz::OpenReadSeeds("open_read", "");
  // The same plans again with a password set in their layouts, under a folder of their own.
  tvdb::fuzz::OpenReadSeeds("open_read_cipher", "pw");
  tvdb::fuzz::AuxChainSeeds();
  tvdb::fuzz::IndexWriteSeeds();
  tvdb::fuzz::IndexDamageSeeds();
  tvdb::fuzz::TextFileSeeds();
  return 0;
}
