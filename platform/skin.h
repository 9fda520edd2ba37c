// The look of the window: background colours of units and the window theme.
#pragma once

#include <cstdint>

#include "platform/units.h"

namespace tvplat {

// Colours are 0x00BBGGRR (red in the low byte); this value stands for the unit's own default.
constexpr uint32_t kOwnBackColour = 0xFF000000;

// BackColour: the background of the unit; for the grid, that of the cells without a colour of
// their own.
void SetBackColour(UnitId unit, uint32_t colour);

// Window themes: none (the toolkit's own look), blue, olive green, silver.
constexpr int kThemeNone = 0;
constexpr int kThemeBlue = 1;
constexpr int kThemeOlive = 2;
constexpr int kThemeSilver = 3;
// Other values leave the theme as it is.
void SetXpStyle(int theme);

}  // namespace tvplat
