/*
 * Checks a window template in one pass over its units and returns the first inconsistency as text,
 * or an empty text.
 */
#include "platform/window_template.h"

namespace tvplat {

std::string CheckTemplate(const WindowTemplate& tpl) {
  if (tpl.units.empty() || tpl.units[0].type != UnitType::Window) return "no window unit";
  for (size_t i = 1; i < tpl.units.size(); ++i) {
    const UnitSpec& u = tpl.units[i];
    // A parent index below i keeps the lookup of p in range and rules out cycles.
    if (u.parent < 0 || static_cast<size_t>(u.parent) >= i)
      return "unit " + std::to_string(i) + " has no parent before it";
    const UnitSpec& p = tpl.units[u.parent];
    if (p.type == UnitType::Tab ? (u.page < 0 || u.page >= p.pageCount) : u.page != -1)
      return "unit " + std::to_string(i) + " names no page of its parent";
    if (u.type == UnitType::Window) return "a second window";
  }
  return {};
}

}  // namespace tvplat
