// One tick of the bell scheduler on the simulated backend, with Monday of the built-in plan
// loaded: the common tick (no row due), and a whole virtual minute of the timers that run
// while nothing rings.
#include <benchmark/benchmark.h>

#include "bench/sim_program.h"
#include "platform/timer.h"

namespace {

struct Program : tvbench::SimProgram {
  Program() : SimProgram(tvplat::DateTime{2024, 9, 2, 7, 0, 0}) {  // a Monday, no row due
    StartScheduler(2);
  }
};

Program& TheProgram() {
  static Program program;
  return program;
}

void BM_SchedulerTick(benchmark::State& state) {
  TheProgram();
  for (auto _ : state) tvapp::OnSchedulerTick();
}
BENCHMARK(BM_SchedulerTick);

// 300 ticks of the 200 ms timer through the backend's timer wheel.
void BM_IdleMinute(benchmark::State& state) {
  Program& p = TheProgram();
  for (auto _ : state) {
    p.sim->SetNow(tvplat::DateTime{2024, 9, 2, 7, 0, 0});
    tvplat::SetTimerPeriod(tvapp::时钟1, 0);
    tvplat::SetTimerPeriod(tvapp::时钟1, 200);
    p.sim->RunFor(60000);
  }
}
BENCHMARK(BM_IdleMinute)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
