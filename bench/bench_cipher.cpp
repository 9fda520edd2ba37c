// Enciphered reads against plain reads of the same file: 4 KiB and 64 KiB at random
// positions. The file stays in the page cache, so the difference is the page cipher's cost
// (per read: an RC4 skip of 4 x page bytes, then per page a 40-byte schedule and a skip).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dbengine/cipher_file.h"

namespace {

constexpr size_t kFileSize = 8u << 20;  // 8 MiB: page numbers up to 2047

struct BenchFile {
  BenchFile() {
    char pattern[] = "/tmp/tollvane-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    path = pattern;
    std::mt19937 gen(42);
    std::vector<char> bytes(kFileSize);
    for (char& c : bytes) c = static_cast<char>(gen());
    if (fd >= 0) {
      if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) path.clear();
      close(fd);
    }
  }
  ~BenchFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
  std::string path;
};

BenchFile& File() {
  static BenchFile file;
  return file;
}

void ReadAtRandomPositions(benchmark::State& state, const std::string& password) {
  const int size = static_cast<int>(state.range(0));
  tvdb::CipherFile file(password, 4);
  if (file.Open(File().path, tvdb::FileAccess::ReadOnly, tvdb::FileShare::DenyNone) != 0) {
    state.SkipWithError("cannot open the bench file");
    return;
  }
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
  ReadAtRandomPositions(state, "bell-plan");
}

BENCHMARK(BM_PlainRead)->Arg(4096)->Arg(65536);
BENCHMARK(BM_EncipheredRead)->Arg(4096)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
