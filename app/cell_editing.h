// Editing the timetable in place: the handlers of the grid's editing events.
#pragma once

#include <string>

namespace tvapp {

void BindCellEditingHandlers();

void OnGridEditBegun();
void OnGridEditEnded();
void OnGridListItemChosen(int row, int column, const std::string& item);
void OnGridCursorChanged();

// True for a time text the time column accepts: exactly 8 bytes holding a match of the time
// pattern.
bool IsValidTimeText(const std::string& text);

}  // namespace tvapp
