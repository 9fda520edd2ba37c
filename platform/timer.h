// Timers. Writing a new period restarts the timing from that moment, writing the period the
// timer already has changes nothing, 0 stops it; a stopped timer reads 0. Ticks do not queue:
// one that falls due while a handler runs is delivered once, afterwards.
#pragma once

#include "platform/units.h"

namespace tvplat {

int TimerPeriod(UnitId timer);
void SetTimerPeriod(UnitId timer, int ms);

}  // namespace tvplat
