// The page cipher's cost, each figure beside its floor: reads of a file kept in the page cache,
// enciphered against plain (the floor of the file work), and the cipher's RC4 against nettle's
// own arcfour on the same bytes (the floor of the stream work). A weekday's reads (50 records
// of four fields, as the timetable loads them) at the start and at the end of a large file show
// that a read costs the same at any offset, on a file that keeps what it derived and on one that
// has derived nothing yet.
#include <benchmark/benchmark.h>
#include <nettle/arcfour.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dbengine/cipher_file.h"

namespace {

constexpr size_t kFileSize = 8u << 20;             // 8 MiB of random bytes: pages up to 2047
constexpr uint64_t kLargeFileSize = 316ull << 20;  // sparse: reads give zeros from no disk
constexpr int kRecordSize = 316;
constexpr int kFieldOffsets[4] = {8, 16, 216, 256};
constexpr int kFieldWidths[4] = {8, 200, 40, 60};
const char* const kPassword = "bell-plan";

struct BenchFile {
  explicit BenchFile(uint64_t size, bool random) {
    char pattern[] = "/tmp/tollvane-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    path = pattern;
    bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (ok && random) {
      std::mt19937 gen(42);
      std::vector<char> bytes(size);
      for (char& c : bytes) c = static_cast<char>(gen());
      ok = pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    }
    close(fd);
    if (!ok) {
      std::remove(path.c_str());
      path.clear();
    }
  }
  ~BenchFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
  std::string path;
};

BenchFile& File() {
  static BenchFile file(kFileSize, true);
  return file;
}

BenchFile& LargeFile() {
  static BenchFile file(kLargeFileSize, false);
  return file;
}

bool OpenFor(benchmark::State& state, tvdb::CipherFile& file, const BenchFile& bench) {
  if (!bench.path.empty() &&
      file.Open(bench.path, tvdb::FileAccess::ReadOnly, tvdb::FileShare::DenyNone) == 0)
    return true;
  state.SkipWithError("cannot open the bench file");
  return false;
}

void ReadAtRandomPositions(benchmark::State& state, const std::string& password) {
  const int size = static_cast<int>(state.range(0));
  tvdb::CipherFile file(password, 4);
  if (!OpenFor(state, file, File())) return;
  std::mt19937_64 gen(7);
  std::uniform_int_distribution<uint64_t> pick(0, kFileSize - static_cast<uint64_t>(size));
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  for (auto _ : state) {
    file.Seek(pick(gen));
    int got = 0;
    file.Read(buffer.data(), size, &got);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_PlainRead(benchmark::State& state) {
  ReadAtRandomPositions(state, "");
}
void BM_EncipheredRead(benchmark::State& state) {
  ReadAtRandomPositions(state, kPassword);
}
BENCHMARK(BM_PlainRead)->Arg(4096)->Arg(65536);
BENCHMARK(BM_EncipheredRead)->Arg(4096)->Arg(65536);

// The stream work alone: the cipher's RC4 and nettle's arcfour over the same number of bytes.
void BM_Rc4Stream(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  tvdb::Rc4State s = tvdb::Rc4Schedule(reinterpret_cast<const uint8_t*>(kPassword), 9);
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  for (auto _ : state) {
    tvdb::Rc4Xor(s, buffer.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
void BM_NettleArcfour(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  struct arcfour_ctx ctx;
  arcfour_set_key(&ctx, 9, reinterpret_cast<const uint8_t*>(kPassword));
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  for (auto _ : state) {
    arcfour_crypt(&ctx, static_cast<size_t>(size), buffer.data(), buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_Rc4Stream)->Arg(4096)->Arg(65536);
BENCHMARK(BM_NettleArcfour)->Arg(4096)->Arg(65536);

// A weekday's 200 field reads at the start (arg 0) or the end (arg 1) of a 316 MiB file, plain
// (0), enciphered (1), and enciphered by a file that has made no key stream yet (2: the first
// reads after an open, the key set made again before each run of the 200; at the end of the file
// that includes making the password's stream up to the page, which an open file does once).
void BM_WeekdayReadsAt(benchmark::State& state) {
  const bool atEnd = state.range(0) != 0;
  const int cipher = static_cast<int>(state.range(1));
  tvdb::CipherFile file(cipher != 0 ? kPassword : "", 4);
  if (!OpenFor(state, file, LargeFile())) return;
  const uint64_t first = atEnd ? kLargeFileSize - 50 * kRecordSize : 512;
  uint8_t buffer[200];
  for (auto _ : state) {
    if (cipher == 2) file.SetPassword(kPassword, 4);
    for (int r = 0; r < 50; ++r) {
      for (int c = 0; c < 4; ++c) {
        file.Seek(first + static_cast<uint64_t>(r) * kRecordSize + kFieldOffsets[c]);
        int got = 0;
        file.Read(buffer, kFieldWidths[c], &got);
        benchmark::DoNotOptimize(buffer);
      }
    }
  }
  static const char* const kKinds[] = {"plain", "enciphered", "enciphered, first reads"};
  state.SetLabel(std::string(kKinds[cipher]) + (atEnd ? ", end" : ", start"));
}
BENCHMARK(BM_WeekdayReadsAt)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
