#include "app/timetable_days.h"

namespace tvapp {

void BindTimetableDayHandlers() {}

void SetUpTimetableGrid() {}
void SetUpMusicList() {}
void LoadDay(int) {}
void SaveDay() {}
void CopyDay() {}
void PasteDay() {}
void ClearDay() {}

}  // namespace tvapp
