/*
 * One generator, built at first use, serves both seeding functions and the picks; unseeded, it
 * gives the library's fixed default sequence.
 */
#include "platform/random.h"

#include <time.h>

#include <random>

namespace tvplat {
namespace {

std::mt19937_64& Engine() {
  static std::mt19937_64 engine;
  return engine;
}

}  // namespace

void SeedRandom() {
  static uint64_t calls = 0;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t now = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + ts.tv_nsec;
  // Distinct multiples keep two calls within one clock reading from getting the same seed.
  Engine().seed(now ^ (++calls * 0x9E3779B97F4A7C15ull));
}

void SeedRandom(uint64_t seed) {
  Engine().seed(seed);
}

int RandomBetween(int low, int high) {
  if (high <= low) return low;
  return std::uniform_int_distribution<int>(low, high)(Engine());
}

}  // namespace tvplat
