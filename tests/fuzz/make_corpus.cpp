// Writes the fuzz harnesses' seed inputs, made by the tests' fixture writers, into
// DIR/<harness>/ (the committed corpus is this program's output):
//
//   fuzz_corpus DIR
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "engine_test_support.h"
#include "fuzz_support.h"

namespace tvdb::fuzz {
namespace {

using fixture::AuxBlock;
using fixture::AuxFileSpec;
using fixture::DataFileSpec;

std::string g_root;

void Seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = std::filesystem::path(g_root) / harness;
  std::filesystem::create_directories(dir);
  fixture::WriteBytes((dir / name).string(), bytes);
}

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// Values in blocks 1 and 2 (700 bytes), block 3 free, a value in block 4; 5 blocks.
AuxFileSpec AuxWithValues() {
  AuxFileSpec s;
  s.blockCount = 5;
  s.freeCount = 1;
  s.firstFree = 3;
  s.blocks = {AuxBlock(0, 2, Pattern(500, 1)), AuxBlock(1, 0, Pattern(200, 2)), AuxBlock(0, 0, {}),
              AuxBlock(0, 0, Pattern(30, 3))};
  return s;
}

// A memo and a byte set at 4 and 8 of 12-byte records whose first blocks are 1 and 4.
DataFileSpec MemoSpec(const std::string& password) {
  DataFileSpec d;
  d.fields = {{"memo", MemoField, 4, 0}, {"bin", ByteSetField, 8, 0}};
  d.recordSize = 12;
  d.records = {fixture::RecordBuilder(12).Set32(4, 1).Set32(8, 4).bytes,
               fixture::RecordBuilder(12).bytes};
  d.password = password;
  return d;
}

void OpenReadSeeds(const std::string& harness, const std::string& password) {
  struct Plan {
    const char* name;
    DataFileSpec data;
    Bytes aux;
  };
  DataFileSpec small = fixture::SmallSpec(3), kinds = fixture::AllKindsSpec(3);
  small.password = kinds.password = password;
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
  DataFileSpec cut = fixture::SmallSpec(3);
  cut.password = password;
  cut.cutTo = fixture::PlainImage(cut).size() - 5;
  const Plan plans[] = {
      {"small", small, {}},
      {"kinds", kinds, {}},
      {"memo", MemoSpec(password), fixture::BuildAuxFile(AuxWithValues())},
      {"cut", cut, {}},
  };
  for (const Plan& p : plans) {
    for (int readOnly = 0; readOnly < 2; ++readOnly) {
      FuzzOutput out;
      out.U8(static_cast<uint8_t>(readOnly));
      Bytes image = fixture::PlainImage(p.data);
      if (p.data.cutTo) image.resize(*p.data.cutTo);
      out.Section(image);
      out.Raw(p.aux);
      Seed(harness, std::string(p.name) + (readOnly ? "-ro" : "-rw"), out.bytes);
    }
  }
}

void AuxChainSeeds() {
  struct Op {
    uint8_t what;  // slot, bit 2: read only
    uint16_t length;
    uint8_t seed;
  };
  struct Plan {
    const char* name;
    AuxFileSpec aux;
    uint32_t firsts[4];
    std::vector<Op> ops;
  };
  AuxFileSpec empty;
  AuxFileSpec shortFile = AuxWithValues();
  shortFile.blockCount = 7;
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
    std::mt19937 rng(seed);
    FuzzOutput out;
    out.U8(static_cast<uint8_t>(seed % 3));  // collation mode
    out.U8(static_cast<uint8_t>(seed & 3));  // flags
    for (int step = 0; step < 64; ++step) {
      // Keys from a window that slides right, then crowded into few values.
      out.U8(static_cast<uint8_t>(rng() % 160));
      out.U8(static_cast<uint8_t>(rng() % 3));
      out.U8(static_cast<uint8_t>(step < 40 ? step * 3 + rng() % 10 : rng() % 3));
      out.U8(static_cast<uint8_t>(seed == 4 ? 0x80 : 0));
    }
    Seed("index_writes", "seeded-" + std::to_string(seed), out.bytes);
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
  tvdb::fuzz::OpenReadSeeds("open_read_cipher", "pw");
  tvdb::fuzz::AuxChainSeeds();
  tvdb::fuzz::IndexWriteSeeds();
  return 0;
}
