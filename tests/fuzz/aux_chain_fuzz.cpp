// Memo and byte-set chains of an auxiliary file read, written and read back.
//
// Input: flags (bit 0: enciphered), the file's plain image as a section, the first blocks of
// four values (the records' stored numbers), then operations of four bytes each: slot and
// kind (bit 2: read only), a length, a fill seed.
//
// The harness parses the file itself before every operation. A value is sound when its chain
// is: blocks in range, each used 1 to 500, no block twice, and no block shared with another
// value's chain or with the free list. Then the engine must read it as parsed; a write of
// another value must leave it as it was; a write that fails must leave the file byte for byte
// as it was; a write that succeeds reads back; and the file opens again at the end.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "dbengine/aux_file.h"
#include "dbengine/aux_file_format.h"
#include "fuzz_support.h"

namespace tvdb::fuzz {
namespace {

constexpr int kSlots = 4;
constexpr int kMaxOperations = 48;
constexpr int kMaxValue = 2600;  // up to six blocks
const char* const kPassword = "pw";

struct ParsedChain {
  bool sound = true;
  std::set<int32_t> blocks;  // every block the chain runs through, sound or not
  Bytes value;
};

struct ParsedAux {
  int32_t blockCount = 0;
  std::set<int32_t> freeBlocks;  // the list from its head, as far as its count or a fault
  ParsedChain slots[kSlots];
};

const uint8_t* BlockAt(const Bytes& f, int32_t b) {
  const size_t at = static_cast<size_t>(b) * kAuxBlockSize;
  return at + kAuxBlockSize <= f.size() ? f.data() + at : nullptr;
}

ParsedChain ParseChain(const Bytes& f, int32_t blockCount, uint32_t first) {
  ParsedChain c;
  for (int64_t b = static_cast<int32_t>(first); b != 0;) {
    const uint8_t* p = b > 0 && b < blockCount ? BlockAt(f, static_cast<int32_t>(b)) : nullptr;
    if (p == nullptr || !c.blocks.insert(static_cast<int32_t>(b)).second) {
      c.sound = false;
      break;
    }
    const int32_t used = GetI32(p + kAuxUsedOffset);
    if (used < 1 || used > kAuxDataBytes) {
      c.sound = false;
      break;
    }
    c.value.insert(c.value.end(), p + kAuxDataOffset, p + kAuxDataOffset + used);
    b = GetI32(p + kAuxNextOffset);
  }
  return c;
}

ParsedAux Parse(const Bytes& f, const uint32_t (&firsts)[kSlots]) {
  ParsedAux a;
  if (f.size() < kAuxHeaderSize) return a;
  a.blockCount = GetI32(f.data() + kAuxBlockCountOffset);
  const int32_t freeCount = GetI32(f.data() + kAuxFreeCountOffset);
  int32_t b = GetI32(f.data() + kAuxFirstFreeOffset);
  for (int32_t k = 0; k < freeCount && b > 0 && b < a.blockCount; ++k) {
    const uint8_t* p = BlockAt(f, b);
    if (p == nullptr || !a.freeBlocks.insert(b).second) break;
    b = GetI32(p + kAuxNextOffset);
  }
  for (int s = 0; s < kSlots; ++s) a.slots[s] = ParseChain(f, a.blockCount, firsts[s]);
  for (int s = 0; s < kSlots; ++s) {
    ParsedChain& c = a.slots[s];
    for (int32_t block : c.blocks) {
      bool shared = a.freeBlocks.count(block) > 0;
      for (int t = 0; t < kSlots; ++t)
        if (t != s && a.slots[t].blocks.count(block)) shared = true;
      if (shared) c.sound = false;
    }
  }
  return a;
}

class AuxRun {
 public:
  explicit AuxRun(bool enciphered) : password_(enciphered ? kPassword : "") {}

  DbErrorCode Open(bool readOnly = false) {
    file_.reset();
    return OpenAuxiliaryFile(path_, password_,
                             readOnly ? FileAccess::ReadOnly : FileAccess::ReadWrite,
                             FileShare::DenyNone, kFormatVersion, readOnly, &file_);
  }
  void Write(const Bytes& plain) {
    fixture::WriteBytes(path_, Enciphered(plain, password_, kAuxPlainPrefix));
  }
  Bytes Stored() const { return fixture::ReadBytes(path_); }
  Bytes Plain() const { return Enciphered(Stored(), password_, kAuxPlainPrefix); }
  DbErrorCode Read(uint32_t first, Bytes* value) { return ReadAuxValue(*file_, first, value); }
  DbErrorCode Store(const Bytes& value, uint32_t old, uint32_t* first) {
    return WriteAuxValue(*file_, value.data(), static_cast<int>(value.size()), old, first);
  }
  void Close() { file_.reset(); }

 private:
  std::string path_ = Folder().File("c.EDT");
  std::string password_;
  std::unique_ptr<CipherFile> file_;
};

void ExpectReads(AuxRun& run, const ParsedAux& parsed, const uint32_t (&firsts)[kSlots], int except,
                 const char* when) {
  for (int s = 0; s < kSlots; ++s) {
    if (s == except || !parsed.slots[s].sound) continue;
    Bytes v;
    const DbErrorCode rc = run.Read(firsts[s], &v);
    FUZZ_CHECK(rc == DbOk && v == parsed.slots[s].value, "sound value %d %s (%d)", s, when, rc);
  }
}

}  // namespace
}  // namespace tvdb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tvdb;
  using namespace tvdb::fuzz;
  FuzzInput in(data, size);
  AuxRun run(in.U8() & 1);
  run.Write(in.Section());
  uint32_t firsts[kSlots];
  for (uint32_t& f : firsts) f = in.U32();
  if (run.Open() != DbOk) return 0;

  for (int op = 0; op < kMaxOperations && !in.Empty(); ++op) {
    const uint8_t what = in.U8();
    const int slot = what % kSlots;
    const size_t length = in.U16() % (kMaxValue + 1);
    const uint8_t seed = in.U8();
    const Bytes before = run.Stored();
    const ParsedAux parsed = Parse(run.Plain(), firsts);
    ExpectReads(run, parsed, firsts, -1, "read before a write");
    if (what & 4) continue;

    Bytes value(length);
    for (size_t i = 0; i < length; ++i) value[i] = static_cast<uint8_t>(seed + i * 31);
    uint32_t first = 99;
    const DbErrorCode rc = run.Store(value, firsts[slot], &first);
    if (rc != DbOk) {
      FUZZ_CHECK(run.Stored() == before, "a failed write (%d) changed the file", rc);
      continue;
    }
    FUZZ_CHECK(firsts[slot] == 0 || value.empty() || first == firsts[slot],
               "a rewrite moved the first block");
    firsts[slot] = first;
    Bytes back;
    FUZZ_CHECK(run.Read(first, &back) == DbOk && back == value, "the written value reads back");
    ExpectReads(run, parsed, firsts, slot, "after another value's write");
  }
  run.Close();
  FUZZ_CHECK(run.Open() == DbOk, "the file no longer opens");
  FUZZ_CHECK(run.Open(true) == DbOk, "the file needs a repair after writes");
  run.Close();
  return 0;
}
