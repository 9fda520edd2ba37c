// Loading and saving one weekday of a plan as the timetable does it (GotoRecord, then 50 rows of
// four field reads or writes and a SkipRecords), on a plain and on a password-protected plan,
// beside the floor of the plain load (the same system calls from a bare loop) and the same
// work on SQLite; BM_LoadRatios gives the plain load over its floor and the enciphered load
// over the plain one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbengine/cipher_file.h"
#include "dbengine/commands.h"
#include "dbengine/database_list.h"
#include "dbengine/errors.h"
#include "resources/default_plan.h"

namespace {

using namespace tvdb;

constexpr int kWeekday = 2;
const char* const kPassword = "打铃";

struct Folder {
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tollvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

Folder& TempFolder() {
  static Folder folder;
  return folder;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The built-in plan enciphered under kPassword, from byte 4 on.
std::vector<uint8_t> ProtectedPlan() {
  std::vector<uint8_t> image = tvapp::DefaultPlanDatabase();
  std::memcpy(image.data(), &kCipheredMagic, 4);
  const int length = static_cast<int>(std::strlen(kPassword));
  const std::string digest = PasswordDigest(kPassword, length);
  std::memcpy(image.data() + kVerifierOffset, digest.c_str(), kVerifierLength);
  CipherKeySet keys;
  keys.rc4 = Rc4Schedule(reinterpret_cast<const uint8_t*>(kPassword), length);
  std::memcpy(keys.digest, digest.data(), kDigestChars);
  EncipherPage(0, image.data(), static_cast<int>(image.size()), keys, kDataPlainPrefix);
  return image;
}

// Opens a fresh copy of the plan, which becomes the current database.
void AddPlan(bool enciphered) {
  const std::string path = TempFolder().path + (enciphered ? "/locked.edb" : "/plain.edb");
  WriteFile(path, enciphered ? ProtectedPlan() : tvapp::DefaultPlanDatabase());
  std::vector<TypedValue> args = {TypedValue::Text(path)};
  if (enciphered) {
    args.resize(6);
    args[5] = TypedValue::Text(kPassword);
  }
  if (!OpenDatabase(args)) std::fprintf(stderr, "open failed: %d\n", DbLastError());
}

// Opens a fresh copy of the plan as the only open database.
void OpenPlan(bool enciphered) {
  OpenDatabases().CloseAllDatabases();
  AddPlan(enciphered);
}

void LoadDay(std::vector<std::string>& cells) {
  GotoRecord(TypedValue::Int(kWeekday * 50 - 49));
  for (int r = 0; r < 50; ++r) {
    for (int c = 1; c <= 4; ++c) cells[r * 4 + c - 1] = ReadField(TypedValue::Int(c + 1)).text;
    SkipRecords(TypedValue::Int(1));
  }
}

void SaveDay(const std::vector<std::string>& cells) {
  GotoRecord(TypedValue::Int(kWeekday * 50 - 49));
  for (int r = 0; r < 50; ++r) {
    for (int c = 1; c <= 4; ++c)
      WriteField(TypedValue::Int(c + 1), TypedValue::Text(cells[r * 4 + c - 1]));
    SkipRecords(TypedValue::Int(1));
  }
}

void BM_EngineLoadWeekday(benchmark::State& state) {
  OpenPlan(state.range(0) != 0);
  std::vector<std::string> cells(200);
  for (auto _ : state) {
    LoadDay(cells);
    benchmark::DoNotOptimize(cells.data());
  }
  if (cells[0] != "06:00:00") state.SkipWithError("wrong day loaded");
  state.SetLabel(state.range(0) ? "enciphered" : "plain");
  OpenDatabases().CloseAllDatabases();
}
BENCHMARK(BM_EngineLoadWeekday)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EngineSaveWeekday(benchmark::State& state) {
  OpenPlan(state.range(0) != 0);
  std::vector<std::string> cells(200);
  LoadDay(cells);
  for (auto _ : state) SaveDay(cells);
  if (DbLastError() != 0) state.SkipWithError("save failed");
  state.SetLabel(state.range(0) ? "enciphered" : "plain");
  OpenDatabases().CloseAllDatabases();
}
BENCHMARK(BM_EngineSaveWeekday)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The system calls of a plain weekday load, from a bare loop: per field read the record's lock
// byte taken, the file length, the field's bytes, the lock given back; per step the record
// count read under its own lock byte. Arg 0 asks the length with fstat, arg 1 with lseek (the
// engine's way); the engine's load divided by arg 1 is its distance from the floor.
void LockOne(int fd, short type, off_t at) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &fl);
}

void ReadCountFloor(int fd, uint8_t* bytes) {
  LockOne(fd, F_WRLCK, kRecordCountOffset);
  benchmark::DoNotOptimize(pread(fd, bytes, 8, kRecordCountOffset));
  LockOne(fd, F_UNLCK, kRecordCountOffset);
}

// A copy of the plan opened as the engine opens it for reading and writing: the kernel walks
// the locks an inode holds on every lock request, so the floor holds the share bytes of a
// DenyNone open (2^62 + 1 and + 2) too.
int OpenFloorFile() {
  const std::string path = TempFolder().path + "/floor.edb";
  WriteFile(path, tvapp::DefaultPlanDatabase());
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  LockOne(fd, F_RDLCK, (off_t{1} << 62) + 1);
  LockOne(fd, F_RDLCK, (off_t{1} << 62) + 2);
  return fd;
}

void CloseFloorFile(int fd) {
  close(fd);
  std::remove((TempFolder().path + "/floor.edb").c_str());
}

void FloorLoad(int fd, bool seekEnd) {
  static constexpr int kOffsets[4] = {tvapp::kTimeOffset, tvapp::kMusicOffset,
                                      tvapp::kDurationOffset, tvapp::kEventOffset};
  static constexpr int kWidths[4] = {tvapp::kTimeWidth, tvapp::kMusicWidth, tvapp::kDurationWidth,
                                     tvapp::kEventWidth};
  uint8_t bytes[tvapp::kPlanRecordSize];
  ReadCountFloor(fd, bytes);
  for (int r = 0; r < 50; ++r) {
    const off_t record =
        tvapp::kPlanDataStart + off_t{kWeekday * 50 - 50 + r} * tvapp::kPlanRecordSize;
    for (int c = 0; c < 4; ++c) {
      LockOne(fd, F_WRLCK, record);
      if (seekEnd) {
        benchmark::DoNotOptimize(lseek(fd, 0, SEEK_END));
      } else {
        struct stat st;
        benchmark::DoNotOptimize(fstat(fd, &st));
      }
      benchmark::DoNotOptimize(pread(fd, bytes, kWidths[c], record + kOffsets[c]));
      LockOne(fd, F_UNLCK, record);
    }
    ReadCountFloor(fd, bytes);
  }
}

void BM_FloorLoadWeekday(benchmark::State& state) {
  const bool seekEnd = state.range(0) != 0;
  const int fd = OpenFloorFile();
  for (auto _ : state) FloorLoad(fd, seekEnd);
  CloseFloorFile(fd);
  state.SetLabel(seekEnd ? "floor, lseek" : "floor, fstat");
}
BENCHMARK(BM_FloorLoadWeekday)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

double Microseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The two ratios the goals name, from loads taken in turn (the floor, the plain plan, the
// enciphered plan) so that a shared machine's changing load falls on all three alike: each
// counter is the median of the run's ratios of one turn.
void BM_LoadRatios(benchmark::State& state) {
  OpenDatabases().CloseAllDatabases();
  AddPlan(false);
  AddPlan(true);
  const int fd = OpenFloorFile();
  std::vector<std::string> cells(200);
  std::vector<double> plainOverFloor, encipheredOverPlain;
  for (auto _ : state) {
    const double start = Microseconds();
    FloorLoad(fd, true);
    const double floorDone = Microseconds();
    OpenDatabases().currentDatabaseIndex = 0;
    LoadDay(cells);
    const double plainDone = Microseconds();
    OpenDatabases().currentDatabaseIndex = 1;
    LoadDay(cells);
    const double encipheredDone = Microseconds();
    plainOverFloor.push_back((plainDone - floorDone) / (floorDone - start));
    encipheredOverPlain.push_back((encipheredDone - plainDone) / (plainDone - floorDone));
  }
  if (cells[0] != "06:00:00") state.SkipWithError("wrong day loaded");
  state.counters["plain/floor"] = Median(plainOverFloor);
  state.counters["enciphered/plain"] = Median(encipheredOverPlain);
  CloseFloorFile(fd);
  OpenDatabases().CloseAllDatabases();
}
BENCHMARK(BM_LoadRatios)->Unit(benchmark::kMicrosecond);

// The same plan in SQLite: one row per record, the five plan fields.
sqlite3* OpenSqlitePlan() {
  const std::string path = TempFolder().path + "/plan.sqlite";
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE plan(weekday INTEGER, time TEXT, music TEXT, duration TEXT, "
               "event TEXT); PRAGMA synchronous=OFF;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO plan(rowid, weekday, time, music, duration, event) "
                     "VALUES(?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  const auto& image = tvapp::DefaultPlanDatabase();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int n = 1; n <= tvapp::kPlanRecordCount; ++n) {
    const uint8_t* rec = image.data() + tvapp::kPlanDataStart + (n - 1) * tvapp::kPlanRecordSize;
    int32_t weekday;
    std::memcpy(&weekday, rec + tvapp::kWeekdayOffset, 4);
    auto text = [&](int offset, int width) {
      const char* p = reinterpret_cast<const char*>(rec + offset);
      return std::string(p, strnlen(p, width));
    };
    const std::string t[4] = {text(tvapp::kTimeOffset, tvapp::kTimeWidth),
                              text(tvapp::kMusicOffset, tvapp::kMusicWidth),
                              text(tvapp::kDurationOffset, tvapp::kDurationWidth),
                              text(tvapp::kEventOffset, tvapp::kEventWidth)};
    sqlite3_bind_int(insert, 1, n);
    sqlite3_bind_int(insert, 2, weekday);
    for (int c = 0; c < 4; ++c)
      sqlite3_bind_text(insert, c + 3, t[c].data(), static_cast<int>(t[c].size()),
                        SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(insert);
  return db;
}

void BM_SqliteLoadWeekday(benchmark::State& state) {
  sqlite3* db = OpenSqlitePlan();
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT time, music, duration, event FROM plan WHERE rowid=?", -1, &select,
                     nullptr);
  std::vector<std::string> cells(200);
  for (auto _ : state) {
    for (int r = 0; r < 50; ++r) {
      sqlite3_bind_int(select, 1, kWeekday * 50 - 49 + r);
      if (sqlite3_step(select) == SQLITE_ROW)
        for (int c = 0; c < 4; ++c)
          cells[r * 4 + c] = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
      sqlite3_reset(select);
    }
    benchmark::DoNotOptimize(cells.data());
  }
  if (cells[0] != "06:00:00") state.SkipWithError("wrong day loaded");
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteLoadWeekday)->Unit(benchmark::kMicrosecond);

void BM_SqliteSaveWeekday(benchmark::State& state) {
  sqlite3* db = OpenSqlitePlan();
  static const char* const kUpdates[4] = {
      "UPDATE plan SET time=? WHERE rowid=?", "UPDATE plan SET music=? WHERE rowid=?",
      "UPDATE plan SET duration=? WHERE rowid=?", "UPDATE plan SET event=? WHERE rowid=?"};
  sqlite3_stmt* update[4];
  for (int c = 0; c < 4; ++c) sqlite3_prepare_v2(db, kUpdates[c], -1, &update[c], nullptr);
  const std::string value = "09:45:00";
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int r = 0; r < 50; ++r) {
      for (int c = 0; c < 4; ++c) {
        sqlite3_bind_text(update[c], 1, value.data(), static_cast<int>(value.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int(update[c], 2, kWeekday * 50 - 49 + r);
        sqlite3_step(update[c]);
        sqlite3_reset(update[c]);
      }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  for (sqlite3_stmt* s : update) sqlite3_finalize(s);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteSaveWeekday)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
