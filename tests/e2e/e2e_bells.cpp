// Helpers of the bell end-to-end test and the onset benchmark:
//   e2e_bells plan FILE WEEKDAY ROW TIME MUSIC DURATION EVENT [ROW TIME MUSIC DURATION EVENT]...
//     writes the built-in plan to FILE with those rows of that weekday replaced (UTF-8 texts).
//   e2e_bells watch FILE LOG MS
//     for MS milliseconds, logs "wall-clock-ms size" each time FILE's size changes.
//   e2e_bells analyse FILE LOG
//     FILE holds the device's samples (signed 16-bit, stereo); prints the wall-clock times of
//     the first and the last sound sample, and the peak of each channel (0 to 1) as one hears
//     the sound: from 100 ms after its first sample, since the volume is set once it plays.
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dbengine/commands.h"
#include "platform/native_path.h"
#include "resources/default_plan.h"

namespace {

int64_t WallMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

int WritePlan(int argc, char** argv) {
  const std::string file = argv[2];
  const int weekday = std::atoi(argv[3]);
  const auto& image = tvapp::DefaultPlanDatabase();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  const std::string path = tvplat::SystemText(file);
  if (!tvdb::OpenDatabase(path)) return 1;
  for (int i = 4; i + 4 < argc; i += 5) {
    const int row = std::atoi(argv[i]);
    tvdb::GotoRecord(tvdb::TypedValue::Int(tvapp::DayBlockFirstRecord(weekday) + row - 1));
    for (int f = 0; f < 4; ++f)
      tvdb::WriteField(tvdb::TypedValue::Int(f + 2),
                       tvdb::TypedValue::Text(tvplat::SystemText(argv[i + 1 + f])));
  }
  tvdb::CloseDatabase(tvdb::TypedValue::Text(path));
  return 0;
}

int Watch(const char* file, const char* log, int ms) {
  FILE* out = fopen(log, "w");
  if (!out) return 1;
  const int64_t end = WallMs() + ms;
  off_t last = -1;
  for (int64_t now = WallMs(); now < end; now = WallMs()) {
    struct stat st {};
    off_t size = stat(file, &st) == 0 ? st.st_size : 0;
    if (size != last) {
      fprintf(out, "%lld %lld\n", static_cast<long long>(now), static_cast<long long>(size));
      last = size;
    }
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  fclose(out);
  return 0;
}

// The time at which the file first held more than offset bytes.
int64_t TimeOfOffset(const std::vector<std::pair<int64_t, int64_t>>& log, int64_t offset) {
  for (const auto& [t, size] : log)
    if (size > offset) return t;
  return -1;
}

int Analyse(const char* file, const char* logFile) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::pair<int64_t, int64_t>> log;
  std::ifstream logIn(logFile);
  for (long long t, s; logIn >> t >> s;) {
    // The driver starts the file afresh whenever the device opens: only the last one counts.
    if (!log.empty() && s < log.back().second) log.clear();
    log.emplace_back(t, s);
  }
  const size_t frames = bytes.size() / 4;
  const int16_t* s = reinterpret_cast<const int16_t*>(bytes.data());
  const int threshold = 328;  // 1 % of full scale
  int64_t first = -1, last = -1;
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) {
      if (std::abs(static_cast<int>(s[2 * f + c])) > threshold) {
        if (first < 0) first = static_cast<int64_t>(f);
        last = static_cast<int64_t>(f);
      }
    }
  }
  if (first < 0) {
    printf("silent\n");
    return 0;
  }
  const int64_t heard = first + 44100 / 10;
  int peak[2] = {0, 0};
  for (int64_t f = heard; f <= last; ++f)
    for (int c = 0; c < 2; ++c)
      peak[c] = std::max(peak[c], std::abs(static_cast<int>(s[2 * f + c])));
  printf("%lld %lld %.3f %.3f\n", static_cast<long long>(TimeOfOffset(log, first * 4)),
         static_cast<long long>(TimeOfOffset(log, last * 4)), peak[0] / 32768.0, peak[1] / 32768.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 9 && std::strcmp(argv[1], "plan") == 0) return WritePlan(argc, argv);
  if (argc == 5 && std::strcmp(argv[1], "watch") == 0)
    return Watch(argv[2], argv[3], std::atoi(argv[4]));
  if (argc == 4 && std::strcmp(argv[1], "analyse") == 0) return Analyse(argv[2], argv[3]);
  fprintf(stderr,
          "usage: e2e_bells plan FILE WEEKDAY ROW TIME MUSIC DURATION EVENT ... | watch FILE LOG "
          "MS | analyse FILE LOG\n");
  return 2;
}
