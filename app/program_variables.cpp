/*
 * Defines the state the handlers share and the fault that a wrong array index raises.
 */
#include "app/program_variables.h"

#include "dbengine/internal_fault.h"

namespace tvapp {

void ArrayIndexFault() {
  // Must not return: the array operators would go on to use the bad index.
  tvdb::RaiseInternalFault(1, "数组成员引用下标超出定义范围");
}

std::string BaseCaption;
std::string CurrentSourcePath;
std::string CurrentEventName;
std::string MarqueeCaption;
TextArray TryListenList;
TextArray ActiveDayRows;
tvplat::AutomationObject FileSystemInstance;
int RandomPick = 0;
// Picks start at 1, so 0 rejects none of the first draws.
int PreviousPick = 0;
std::string ConfigPath;
ProgramArray<int> SkinColours;
int EditRow = 0;
int EditColumn = 0;
bool DayModified = false;
int FolderIndex = 0;
TextArray FolderFiles;
int Volume = 0;
TextArray CopyBuffer;
bool CopyBufferValid = false;
bool Running = false;
int ShownWeekday = 0;
int GridWeekday = 0;
std::string PlanPath;
TextArray WeekdayNames;
int MarqueeTicks = 0;
int RemainingSeconds = 0;
std::string LoopFile;
std::string PendingCellText;
bool PendingCellCommit = false;
bool FolderStartPending = false;
// Seconds of the current running day; CountRunningTime moves full days to RunDays.
float RunSeconds = 0;
int RunDays = 0;

}  // namespace tvapp
