// The sound device on SDL's disk driver: how soon after Play the first sound reaches the
// device, and what the device costs while nothing plays (open for its short linger, then
// closed). The disk driver writes at a real device's pace, one mixer buffer at a time, through
// a stdio buffer of its own: the capture file sees two mixer buffers at a time, so the onset
// is measured twice, where the mixer hands the buffer to the driver and in the file.
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_media_player.h"
#include "tests/platform/sound_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct SoundBench {
  SoundBench() {
    char tmpl[] = "/tmp/tollvane-bench-sound-XXXXXX";
    folder = ::mkdtemp(tmpl);
    capture = folder + "/out.raw";
    tone = folder + "/tone.wav";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    ::unsetenv("SDL_DISKAUDIODELAY");
    tvtest::WriteToneWav(tone, 0.2, 16000);
    device = tvplat::sdl::MakeSdlMediaDevice();
  }
  ~SoundBench() {
    device.reset();
    std::filesystem::remove_all(folder);
  }
  std::string folder, capture, tone;
  std::unique_ptr<tvplat::MediaDevice> device;
};

// Waits until a sample that is not silence lands in the capture at or after `from` bytes.
bool WaitForSound(int fd, off_t from, Clock::time_point deadline) {
  std::vector<int16_t> buffer(4096);
  off_t at = from;
  while (Clock::now() < deadline) {
    ssize_t n = ::pread(fd, buffer.data(), buffer.size() * sizeof(int16_t), at);
    if (n <= 0) continue;
    for (ssize_t i = 0; i < n / 2; ++i) {
      if (buffer[i] != 0) return true;
    }
    at += n - n % 4;
  }
  return false;
}

// The time the mixer first handed the driver a buffer that is not silence.
std::atomic<int64_t> g_firstSoundNs{0};

void SeeMix(void*, Uint8* stream, int length) {
  if (g_firstSoundNs.load() != 0) return;
  const auto* samples = reinterpret_cast<const int16_t*>(stream);
  for (int i = 0; i < length / 2; ++i) {
    if (samples[i] != 0) {
      g_firstSoundNs = Clock::now().time_since_epoch().count();
      return;
    }
  }
}

void BM_PlayToFirstSample(benchmark::State& state) {
  SoundBench bench;
  double worst = 0, mixerTotal = 0, mixerWorst = 0;
  int runs = 0;
  for (auto _ : state) {
    if (!bench.device->Open(bench.tone)) {
      state.SkipWithError("no device");
      break;
    }
    Mix_SetPostMix(SeeMix, nullptr);
    g_firstSoundNs = 0;
    int fd = ::open(bench.capture.c_str(), O_RDONLY);
    off_t from = ::lseek(fd, 0, SEEK_END);
    from -= from % 4;
    Clock::time_point start = Clock::now();
    bench.device->Play();
    bool heard = WaitForSound(fd, from, start + 2s);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    if (!heard) {
      state.SkipWithError("no sound came out");
      break;
    }
    state.SetIterationTime(seconds);
    worst = std::max(worst, seconds);
    double mixer = std::chrono::duration<double>(
                       Clock::time_point(Clock::duration(g_firstSoundNs.load())) - start)
                       .count();
    mixerTotal += mixer;
    mixerWorst = std::max(mixerWorst, mixer);
    bench.device->Stop();
    // Plays land at different points of the mixer's period.
    std::this_thread::sleep_for(50ms + std::chrono::microseconds(3700 * ++runs % 12000));
  }
  state.counters["file_worst_ms"] = worst * 1000;
  state.counters["mixer_mean_ms"] = mixerTotal / state.iterations() * 1000;
  state.counters["mixer_worst_ms"] = mixerWorst * 1000;
}
BENCHMARK(BM_PlayToFirstSample)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentMegabytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A piece open and stopped, over `seconds` of wall time starting `after` seconds after the
// last sound: the device is open while the linger lasts, closed after it.
void MeasureIdle(benchmark::State& state, double after, double seconds) {
  SoundBench bench;
  for (auto _ : state) {
    if (!bench.device->Open(bench.tone)) {
      state.SkipWithError("no device");
      break;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(after));
    double cpu = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    state.counters["cpu_percent"] = (CpuSeconds() - cpu) / seconds * 100;
    state.counters["rss_MB"] = ResidentMegabytes();
    state.SetIterationTime(seconds);
  }
}

void BM_IdleDeviceOpen(benchmark::State& state) {
  MeasureIdle(state, 0.1, 1.6);
}
BENCHMARK(BM_IdleDeviceOpen)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Seconds of idle after the device closed (default 10; pass 60 for a minute).
void BM_IdleDeviceClosed(benchmark::State& state) {
  MeasureIdle(state, 2.6, static_cast<double>(state.range(0)));
}
BENCHMARK(BM_IdleDeviceClosed)->UseManualTime()->Iterations(1)->Arg(10)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
