// A week of the built-in plan in virtual time on the simulated backend, every row a file bell
// of its own name, with the scheduler's ticks at a phase of 0 to 180 ms after each second, with
// stalls of the thread of 1 to 3 s near each bell and with small steps of the clock near each
// bell. Each run reports, of the bells expected, how many rang once, how many were missed, how
// many rang twice or more, and how many of those that rang did so a second or more late.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/sim_program.h"
#include "platform/grid.h"
#include "platform/media_player.h"
#include "platform/sim/sim_media_player.h"
#include "platform/timer.h"

namespace {

using tvplat::DateTime;

constexpr int kWaitMs = 990;  // the file bell's wait before it opens
const DateTime kMonday{2024, 9, 2, 0, 0, 0};

// The player, with the wall-clock time of every open.
class CountingPlayer : public tvplat::sim::SimMediaPlayer {
 public:
  explicit CountingPlayer(tvplat::sim::SimRuntime& sim) : SimMediaPlayer(sim), sim_(sim) {}
  bool Open(const std::string& nativePath) override {
    const std::string name = nativePath.substr(nativePath.rfind('/') + 1);
    opens[name].push_back(sim_.WallMs());
    return SimMediaPlayer::Open(nativePath);
  }
  std::map<std::string, std::vector<int64_t>> opens;  // by file name

 private:
  tvplat::sim::SimRuntime& sim_;
};

struct Bell {
  int64_t wallMs;    // its second on the wall clock
  std::string file;  // the name only ringing this row opens
};

bool IsTimeText(const std::string& t) {
  return t.size() == 8 && t[2] == ':' && t[5] == ':';
}

int Seconds(const std::string& t) {
  return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 +
         std::stoi(t.substr(6, 2));
}

// A fresh program on the simulated backend: the built-in plan, each row's music made a file
// of its own, the scheduler running from Monday 00:00.
struct Week : tvbench::SimProgram {
  Week() : SimProgram(kMonday) {
    player = std::make_unique<CountingPlayer>(*sim);
    tvplat::InstallMediaDevice(player.get());
    for (int day = 0; day < 7; ++day) PrepareDay(day);
    sim->SetNow(kMonday);
    StartScheduler(2);
  }
  ~Week() { tvplat::InstallMediaDevice(nullptr); }

  // Day 0 is Monday. The first row of each time is a bell; a repeated time does not ring.
  void PrepareDay(int day) {
    const int weekday = (day + 1) % 7 + 1;
    const int64_t midnight = tvplat::CivilMilliseconds(kMonday) + int64_t{day} * 86400000;
    tvapp::LoadDay(weekday);
    std::map<std::string, bool> seen;
    for (int r = 1; r <= tvapp::kDayRows; ++r) {
      const std::string time = tvplat::GetCellData(tvapp::高级表格1, r, 1);
      if (!IsTimeText(time)) continue;
      char name[32];
      std::snprintf(name, sizeof name, "d%dr%02d.mp3", weekday, r);
      tvplat::SetCellData(tvapp::高级表格1, r, 2, std::string("E:\\bells\\") + name);
      if (seen[time]) continue;
      seen[time] = true;
      bells.push_back({midnight + Seconds(time) * 1000LL, name});
    }
    tvapp::SaveDay();
  }

  void RunUntilWall(int64_t wallMs) {
    const int64_t target = wallMs - (sim->WallMs() - sim->NowMs());
    if (target > sim->NowMs()) sim->RunFor(static_cast<int>(target - sim->NowMs()));
  }

  std::unique_ptr<CountingPlayer> player;
  std::vector<Bell> bells;  // in time order over the week
};

enum class Disturbance { None, Stalls, ClockSteps };

void RunWeek(benchmark::State& state, Disturbance disturbance, int maxPhaseMs) {
  for (auto _ : state) {
    state.PauseTiming();
    Week week;
    std::sort(week.bells.begin(), week.bells.end(),
              [](const Bell& a, const Bell& b) { return a.wallMs < b.wallMs; });
    std::mt19937 random(16);
    auto between = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    state.ResumeTiming();

    for (const Bell& bell : week.bells) {
      // The ticks fall at a phase of their own before each bell, as one started at any moment.
      week.RunUntilWall(bell.wallMs - 10000 + between(0, maxPhaseMs));
      tvplat::SetTimerPeriod(tvapp::时钟1, 0);
      tvplat::SetTimerPeriod(tvapp::时钟1, 200);
      if (disturbance == Disturbance::Stalls) {
        const int length = between(1000, 3000);
        week.RunUntilWall(bell.wallMs + between(-3000, 1000));
        week.sim->Delay(length);
      } else if (disturbance == Disturbance::ClockSteps) {
        const int steps[] = {-3000, -2000, -1000, 1000, 2000, 3000};
        const int step = steps[between(0, 5)];
        week.RunUntilWall(bell.wallMs + between(-3000, 3000));
        week.sim->StepWallClock(step);
      }
    }
    week.RunUntilWall(week.bells.back().wallMs + 120000);

    state.PauseTiming();
    int once = 0, missed = 0, twice = 0, late = 0;
    for (const Bell& bell : week.bells) {
      const std::vector<int64_t>& opens = week.player->opens[bell.file];
      if (opens.empty()) ++missed;
      if (opens.size() == 1) ++once;
      if (opens.size() >= 2) ++twice;
      if (!opens.empty() && opens.front() - bell.wallMs - kWaitMs >= 1000) ++late;
    }
    state.counters["expected"] = static_cast<double>(week.bells.size());
    state.counters["once"] = once;
    state.counters["missed"] = missed;
    state.counters["twice"] = twice;
    state.counters["late"] = late;
    state.ResumeTiming();
  }
}

void BM_WeekTicksAtTheSecond(benchmark::State& state) {
  RunWeek(state, Disturbance::None, 0);
}
void BM_WeekTicksLate0To180(benchmark::State& state) {
  RunWeek(state, Disturbance::None, 180);
}
void BM_WeekStalls1To3s(benchmark::State& state) {
  RunWeek(state, Disturbance::Stalls, 180);
}
void BM_WeekClockSteps1To3s(benchmark::State& state) {
  RunWeek(state, Disturbance::ClockSteps, 180);
}
BENCHMARK(BM_WeekTicksAtTheSecond)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekTicksLate0To180)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekStalls1To3s)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekClockSteps1To3s)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
