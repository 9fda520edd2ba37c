// The program variables that every handler shares. They hold zero, false or the empty text
// at load; InitGlobals gives the arrays their shapes and start-up sets what it sets.
#pragma once

#include <string>

#include "app/program_array.h"
#include "platform/automation.h"

namespace tvapp {

extern std::string BaseCaption;
extern std::string CurrentSourcePath;
extern std::string CurrentEventName;
extern std::string MarqueeCaption;
extern TextArray TryListenList;
extern TextArray ActiveDayRows;  // [4][50]: time, music, duration, event name by row
extern tvplat::AutomationObject FileSystemInstance;
extern int RandomPick;
extern int PreviousPick;
extern std::string ConfigPath;
extern ProgramArray<int> SkinColours;  // [3]
extern int EditRow;
extern int EditColumn;
extern bool DayModified;
extern int FolderIndex;
extern TextArray FolderFiles;
extern int Volume;
extern TextArray CopyBuffer;  // [4][50]
extern bool CopyBufferValid;
extern bool Running;
extern int ShownWeekday;
extern int GridWeekday;
extern std::string PlanPath;
extern TextArray WeekdayNames;  // [7]
extern int MarqueeTicks;
extern int RemainingSeconds;
extern std::string LoopFile;
extern std::string PendingCellText;
extern bool PendingCellCommit;
extern bool FolderStartPending;
extern float RunSeconds;
extern int RunDays;

}  // namespace tvapp
