// Tooltips; every tooltip shares one balloon window, whose style the first call decides.
#pragma once

#include <string>

#include "platform/units.h"

namespace tvplat {

void AddTooltip(UnitHandle unit, const std::string& text, bool balloon, bool centred);

}  // namespace tvplat
