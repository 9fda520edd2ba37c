// Check boxes and combo boxes. Writing CheckBoxChecked or ComboBoxCurrentIndex raises no event.
#pragma once

#include <string>

#include "platform/units.h"

namespace tvplat {

bool CheckBoxChecked(UnitId box);
void SetCheckBoxChecked(UnitId box, bool checked);

// -1 when no item is selected.
int ComboBoxCurrentIndex(UnitId box);
// Selects that item: past the last one the last one, -1 or below none, nothing on an empty list.
void SetComboBoxCurrentIndex(UnitId box, int index);
int ComboItemCount(UnitId box);
// The empty text for an index that names no item (-1 among them).
std::string ComboGetItemText(UnitId box, int index);
void ComboAddItem(UnitId box, const std::string& text);
void ComboClear(UnitId box);

}  // namespace tvplat
