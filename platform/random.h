// Random numbers for the random folder pick.
#pragma once

#include <cstdint>

namespace tvplat {

// Seeds from the clock, differently at each call.
void SeedRandom();
// Tests make the picks repeatable.
void SeedRandom(uint64_t seed);
// A whole number from low to high, both included (low when high < low).
int RandomBetween(int low, int high);

}  // namespace tvplat
