// Bell plans: the plan list "edb.ini" in the plan folder, new plans from the built-in plan,
// and the change of plan, which stores the choice and restarts the program on it.
#pragma once

#include <string>

namespace tvapp {

void BindPlanHandlers();

// The plan folder and its list (system texts).
std::string PlanFolder();
std::string PlanListPath();
// The plan file of a plan name, exactly as typed.
std::string PlanFilePath(const std::string& name);

void LoadPlanList();
void ReloadPlanList();
void CreatePlan();
void AppendPlanName();
void OnPlanChosen();

// The bytes of "1.bat": a POSIX shell script that waits until this process has ended (its
// descriptor 3 reads to its end, see RunProgram), starts the program file exeName (a system
// text) from the program folder without waiting for it, and deletes itself.
std::string RestartScript(const std::string& exeName);

}  // namespace tvapp
