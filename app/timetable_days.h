// The timetable page: the grid's shape, one weekday loaded from and saved into the plan
// database, and a whole day copied, pasted and cleared.
#pragma once

namespace tvapp {

void BindTimetableDayHandlers();

void SetUpTimetableGrid();
void SetUpMusicList();
// d: weekday 1 (Sunday) to 7.
void LoadDay(int d);
void SaveDay();
void CopyDay();
void PasteDay();
void ClearDay();

}  // namespace tvapp
