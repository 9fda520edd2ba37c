// Index upkeep of a field write on 100 000 records: an int key and a 20-byte text key in pinyin
// mode 2, each beside its floor (a bare loop of the system calls the same update makes: the
// count, record and index locks, the reads of the record, the header and the pages of one
// descent, the writes of the field and the changed pages), and beside an indexed UPDATE of
// SQLite on the same data. Pages read and written per update are reported as counters. The
// files made here are removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dbengine/data_file_format.h"
#include "dbengine/database.h"
#include "dbengine/index_access.h"
#include "dbengine/index_file_format.h"
#include "dbengine/index_tree.h"
#include "dbengine/records.h"

namespace {

using namespace tvdb;
using Bytes = std::vector<uint8_t>;

constexpr int kRecords = 100000;
constexpr int kRecordSize = 28;  // word, int "k" at 4, 20-byte text "t" at 8
constexpr int kPageSize = 4096;

void Put32(Bytes& b, size_t at, int32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, 0);
  std::memcpy(b.data() + at, &v, 4);
}

std::string Folder() {
  static std::string dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tollvane-bench-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return dir;
}

// 20 bytes of GB2312 level-1 hanzi: ten characters.
std::string RandomText(std::mt19937& rng) {
  std::string s;
  for (int i = 0; i < 10; ++i) {
    s.push_back(static_cast<char>(0xB0 + rng() % 40));
    s.push_back(static_cast<char>(0xA1 + rng() % 94));
  }
  return s;
}

struct Values {
  std::vector<int32_t> ints;
  std::vector<std::string> texts;
};

const Values& Data() {
  static Values v = [] {
    Values d;
    std::mt19937 rng(42);
    for (int r = 0; r < kRecords; ++r) {
      d.ints.push_back(static_cast<int32_t>(rng() % 1000000));
      d.texts.push_back(RandomText(rng));
    }
    return d;
  }();
  return v;
}

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void WriteDataFile(const std::string& path) {
  const Values& d = Data();
  Bytes f(kHeaderSize, 0);
  Put32(f, kMagicOffset, static_cast<int32_t>(kPlainMagic));
  Put32(f, kVersionOffset, kFormatVersion);
  Put32(f, kRecordCountOffset, kRecords);
  Put32(f, kRecordCounterOffset, kRecords + 1);
  Put32(f, kRecordSizeOffset, kRecordSize);
  Put32(f, kFieldCountOffset, 2);
  Bytes desc(2 * kDescriptorSize, 0);
  std::memcpy(desc.data(), "k", 1);
  Put32(desc, kDescTypeOffset, IntField);
  Put32(desc, kDescOffsetOffset, 4);
  std::memcpy(desc.data() + kDescriptorSize, "t", 1);
  Put32(desc, kDescriptorSize + kDescTypeOffset, TextField);
  Put32(desc, kDescriptorSize + kDescOffsetOffset, 8);
  Put32(desc, kDescriptorSize + kDescWidthOffset, 20);
  f.insert(f.end(), desc.begin(), desc.end());
  for (int r = 0; r < kRecords; ++r) {
    Bytes rec(kRecordSize, 0);
    Put32(rec, 0, r + 1);
    Put32(rec, 4, d.ints[r]);
    std::memcpy(rec.data() + 8, d.texts[r].data(), 20);
    f.insert(f.end(), rec.begin(), rec.end());
  }
  WriteFile(path, f);
}

void WriteEmptyIndex(const std::string& path, const char* field, int32_t code, int32_t mode) {
  Bytes f(2 * kPageSize, 0);
  Put32(f, kIdxMagicOffset, static_cast<int32_t>(kIndexMagic));
  Put32(f, kIdxVersionOffset, kFormatVersion);
  Put32(f, kIdxCollationModeOffset, mode);
  Put32(f, kIdxPageCountOffset, 2);
  Put32(f, kIdxRootOffset, 1);
  Put32(f, kIdxPageSizeOffset, kPageSize);
  Put32(f, kIdxKeyLengthOffset, code < 0 ? -code : 4);
  Put32(f, kIdxKeyFieldCountOffset, 1);
  std::memcpy(f.data() + kIdxKeyNamesOffset, field, std::strlen(field));
  Put32(f, kIdxKeyCodesOffset, code);
  WriteFile(path, f);
}

// A database with one index over "k" (int) or "t" (text, pinyin mode 2), filled once.
struct Fixture {
  explicit Fixture(bool text) {
    const std::string base = Folder() + (text ? "/text" : "/int");
    WriteDataFile(base + ".EDB");
    WriteEmptyIndex(base + ".ENX", text ? "t" : "k", text ? -20 : 3, text ? 2 : 0);
    std::vector<std::string> names{base + ".ENX"};
    if (db.OpenDatabaseFiles(base + ".EDB", nullptr, false, 0, nullptr, &names) != DbOk) return;
    const Values& d = Data();
    IndexAccess access(*db.indexFiles[0], *db.indexInfos[0]);
    access.BeginIndexUpdate();
    for (int r = 0; r < kRecords; ++r) {
      const uint8_t* key = text ? reinterpret_cast<const uint8_t*>(d.texts[r].data())
                                : reinterpret_cast<const uint8_t*>(&d.ints[r]);
      InsertKey(access, key, r, true);
    }
    access.EndIndexUpdate();
    ready = true;
  }
  Database db;
  bool ready = false;
};

// One of each, shared by an update's benchmark and its floor.
Fixture& SharedFixture(bool text) {
  if (text) {
    static Fixture t(true);
    return t;
  }
  static Fixture i(false);
  return i;
}

void Report(benchmark::State& state, const IndexPageTraffic& before) {
  const double n = static_cast<double>(state.iterations());
  state.counters["pages_read"] =
      static_cast<double>(IndexTraffic().pagesRead - before.pagesRead) / n;
  state.counters["pages_written"] =
      static_cast<double>(IndexTraffic().pagesWritten - before.pagesWritten) / n;
}

void BM_UpdateKeyInt(benchmark::State& state) {
  Fixture& f = SharedFixture(false);
  if (!f.ready) return state.SkipWithError("setup failed");
  // Runs go on where the last one stopped: repeating its writes would store unchanged values,
  // which touch no index.
  static std::mt19937 rng(7);
  const IndexPageTraffic before = IndexTraffic();
  for (auto _ : state) {
    SetCurrentRecord(f.db, static_cast<int64_t>(rng() % kRecords));
    const int32_t v = static_cast<int32_t>(rng() % 1000000);
    if (WriteFieldData(f.db, 0, reinterpret_cast<const uint8_t*>(&v), 4) != DbOk)
      return state.SkipWithError("write failed");
  }
  Report(state, before);
}
BENCHMARK(BM_UpdateKeyInt);

void BM_UpdateKeyTextPinyin(benchmark::State& state) {
  Fixture& f = SharedFixture(true);
  if (!f.ready) return state.SkipWithError("setup failed");
  // Runs go on where the last one stopped: repeating its writes would store unchanged values,
  // which touch no index.
  static std::mt19937 rng(7);
  const IndexPageTraffic before = IndexTraffic();
  for (auto _ : state) {
    SetCurrentRecord(f.db, static_cast<int64_t>(rng() % kRecords));
    const std::string t = RandomText(rng);
    if (WriteFieldData(f.db, 1, reinterpret_cast<const uint8_t*>(t.data()), 20) != DbOk)
      return state.SkipWithError("write failed");
  }
  Report(state, before);
}
BENCHMARK(BM_UpdateKeyTextPinyin);

// The floor: one update's system calls from a bare loop, on the same files. pagesRead pages
// of the index are read (the root and the leaves of the removal and the insertion) and two
// written back unchanged.
void UpdateFloor(benchmark::State& state, const std::string& base, int pagesRead) {
  const int data = open((base + ".EDB").c_str(), O_RDWR | O_CLOEXEC);
  const int index = open((base + ".ENX").c_str(), O_RDWR | O_CLOEXEC);
  if (data < 0 || index < 0) return state.SkipWithError("open failed");
  auto lock = [](int fd, short type, off_t start, off_t length) {
    struct flock f = {};
    f.l_type = type;
    f.l_whence = SEEK_SET;
    f.l_start = start;
    f.l_len = length;
    fcntl(fd, F_OFD_SETLK, &f);
  };
  struct stat st;
  fstat(index, &st);
  const int64_t pages = st.st_size / kPageSize;
  const int dataStart = kDescriptorsOffset + 2 * kDescriptorSize;
  std::mt19937 rng(7);
  uint8_t record[kRecordSize], header[kIndexHeaderSize], count[8];
  std::vector<uint8_t> page(static_cast<size_t>(kPageSize) * 3);
  for (auto _ : state) {
    const off_t at = dataStart + static_cast<off_t>(rng() % kRecords) * kRecordSize;
    lock(data, F_WRLCK, kRecordCountOffset, 1);
    if (pread(data, count, 8, kRecordCountOffset) != 8) return state.SkipWithError("read");
    lock(data, F_UNLCK, kRecordCountOffset, 1);
    lock(data, F_WRLCK, at, 1);
    fstat(data, &st);
    if (pread(data, record, kRecordSize, at) != kRecordSize) return state.SkipWithError("read");
    if (pwrite(data, record + 4, 4, at + 4) != 4) return state.SkipWithError("write");
    lock(index, F_WRLCK, 0, 0x7FFFFFFF);
    if (pread(index, header, kIndexHeaderSize, 0) != kIndexHeaderSize)
      return state.SkipWithError("read");
    off_t written[2] = {};
    for (int p = 0; p < pagesRead; ++p) {
      const off_t n = 1 + static_cast<off_t>(rng() % static_cast<uint32_t>(pages - 1));
      if (p >= pagesRead - 2) written[p - (pagesRead - 2)] = n;
      if (pread(index, page.data() + (p % 3) * kPageSize, kPageSize, n * kPageSize) != kPageSize)
        return state.SkipWithError("read");
    }
    for (int w = 0; w < 2; ++w)
      if (pwrite(index, page.data() + ((pagesRead - 2 + w) % 3) * kPageSize, kPageSize,
                 written[w] * kPageSize) != kPageSize)
        return state.SkipWithError("write");
    lock(index, F_UNLCK, 0, 0x7FFFFFFF);
    lock(data, F_UNLCK, at, 1);
  }
  close(data);
  close(index);
}

void BM_UpdateKeyIntFloor(benchmark::State& state) {
  Fixture& f = SharedFixture(false);
  if (!f.ready) return state.SkipWithError("setup failed");
  UpdateFloor(state, Folder() + "/int", 3);
}
BENCHMARK(BM_UpdateKeyIntFloor);

void BM_UpdateKeyTextFloor(benchmark::State& state) {
  Fixture& f = SharedFixture(true);
  if (!f.ready) return state.SkipWithError("setup failed");
  UpdateFloor(state, Folder() + "/text", 5);
}
BENCHMARK(BM_UpdateKeyTextFloor);

// The same data in SQLite, one index on the updated column, each UPDATE its own transaction.
void BM_SqliteIndexedUpdate(benchmark::State& state) {
  const bool text = state.range(0) != 0;
  const std::string path = Folder() + (text ? "/text.sqlite" : "/int.sqlite");
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA synchronous=OFF; CREATE TABLE r(id INTEGER PRIMARY KEY, k INTEGER, t BLOB);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO r VALUES(?,?,?)", -1, &ins, nullptr);
  const Values& d = Data();
  for (int r = 0; r < kRecords; ++r) {
    sqlite3_bind_int(ins, 1, r);
    sqlite3_bind_int(ins, 2, d.ints[r]);
    sqlite3_bind_blob(ins, 3, d.texts[r].data(), 20, SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, text ? "CREATE INDEX rt ON r(t)" : "CREATE INDEX rk ON r(k)", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* up = nullptr;
  sqlite3_prepare_v2(db, text ? "UPDATE r SET t=? WHERE id=?" : "UPDATE r SET k=? WHERE id=?", -1,
                     &up, nullptr);
  std::mt19937 rng(7);
  for (auto _ : state) {
    const int id = static_cast<int>(rng() % kRecords);
    std::string t;
    if (text) {
      t = RandomText(rng);
      sqlite3_bind_blob(up, 1, t.data(), 20, SQLITE_STATIC);
    } else {
      sqlite3_bind_int(up, 1, static_cast<int>(rng() % 1000000));
    }
    sqlite3_bind_int(up, 2, id);
    if (sqlite3_step(up) != SQLITE_DONE) return state.SkipWithError("update failed");
    sqlite3_reset(up);
  }
  sqlite3_finalize(up);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteIndexedUpdate)->Arg(0)->Arg(1)->ArgName("text");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
