/*
 * Keeps the bell plans as files in one folder, with their names listed one to a line in a text
 * file. The line order is the order in 组合框1, and the stored choice is an index into it, so names
 * are appended at the end and earlier indexes stay valid. A new plan is a copy of the built-in
 * database. Choosing a plan stores its index and restarts the program through a script, because
 * the plan database is opened during start-up.
 */
#include "app/plans.h"

#include "app/program_entry.h"
#include "app/program_variables.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/program.h"
#include "platform/run_program.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/default_plan.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

const char* const kRestartScriptName = "1.bat";

// A name becomes one file name in the plan folder; a folder separator or a name "." or ".."
// would reach outside it.
bool NameStaysInPlanFolder(const std::string& name) {
  if (name == "." || name == "..") return false;
  // Steps by whole characters, because the second byte of a GBK character can equal '\\' and would
  // wrongly refuse the name.
  for (size_t i = 0; i < name.size(); i += tvplat::CharLengthAt(name, i))
    if (name[i] == '/' || name[i] == '\\') return false;
  return true;
}

// The lines of the plan list: each ends at LF (one CR before it dropped); the reading also
// ends at a zero byte or 0x1A; a line end at the very end gives no further line.
std::vector<std::string> PlanListLines(const std::string& content) {
  std::vector<std::string> lines;
  // The length 2 is given because the zero byte would otherwise end the literal. If neither byte
  // occurs, the whole content is kept.
  const std::string text = content.substr(0, content.find_first_of(std::string("\0\x1A", 2)));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    std::string line = text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
    // Blank lines stay in the list and count for the index: "a\r\n\r\nb" gives "a", an empty line
    // and "b".
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }
  return lines;
}

std::string Quoted(const std::string& s) {
  std::string out = "'";
  // Inside single quotes the shell has no escape, so a quote closes the text, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void BindPlanHandlers() {
  using tvplat::BindHandler;
  using tvplat::EventArgs;
  BindHandler("ReloadPlanList", [](const EventArgs&) { ReloadPlanList(); });
  BindHandler("CreatePlan", [](const EventArgs&) { CreatePlan(); });
  BindHandler("OnPlanChosen", [](const EventArgs&) { OnPlanChosen(); });
}

std::string PlanFolder() {
  return tvplat::GetRunDirectory() + "/打铃方案数据";
}
std::string PlanListPath() {
  return PlanFolder() + "/edb.ini";
}
std::string PlanFilePath(const std::string& name) {
  return PlanFolder() + "/" + name + ".edb";
}

void LoadPlanList() {
  for (const std::string& line : PlanListLines(tvplat::ReadFileBytes(PlanListPath())))
    tvplat::ComboAddItem(组合框1, line);
}

void ReloadPlanList() {
  // LoadPlanList only appends, so without this each name would appear twice.
  tvplat::ComboClear(组合框1);
  LoadPlanList();
}

void CreatePlan() {
  const std::string name = tvplat::UnitCaption(编辑框3);
  if (name.empty()) {
    tvplat::ShowMessageBox("请输入方案名称", tvplat::kBoxOk);
    return;
  }
  if (!NameStaysInPlanFolder(name)) {
    tvplat::ShowMessageBox("方案名称不能含有“/”或“\\”，也不能是“.”或“..”，请重新输入",
                           tvplat::kBoxOk);
    return;
  }
  const auto& image = DefaultPlanDatabase();
  // A failed write ends here, so the list gets no name for it.
  if (!tvplat::WriteFileBytes(PlanFilePath(name), std::string(image.begin(), image.end()))) return;
  tvplat::ShowMessageBox("方案新建成功", tvplat::kBoxOk);
  AppendPlanName();
}

void AppendPlanName() {
  // The list is rewritten whole with the line end before the new name, so an empty list gets the
  // name alone. The name is read from 编辑框3 again, so it must still be there when CreatePlan calls
  // this.
  const std::string bytes = tvplat::ReadFileBytes(PlanListPath());
  const std::string old = bytes.substr(0, bytes.find('\0'));
  const std::string name = tvplat::UnitCaption(编辑框3);
  tvplat::WriteFileBytes(PlanListPath(), old.empty() ? name : old + "\r\n" + name);
}

std::string RestartScript(const std::string& exeName) {
  // The braces also hide the shell's own message if descriptor 3 is not open. It is closed before
  // the program starts, so the new copy does not inherit it. Quoted keeps a program name with
  // spaces as one word.
  return "# Restart on the chosen plan: once the ending copy is gone, start the program again.\n"
         "{ read -r _ <&3; } 2>/dev/null\n"
         "exec 3<&-\n"
         "./" +
         Quoted(tvplat::Utf8FromSystem(exeName)) +
         " &\n"
         "rm -f " +
         kRestartScriptName + "\n";
}

void OnPlanChosen() {
  const int i = tvplat::ComboBoxCurrentIndex(组合框1);
  // The index is stored before the restart, since the new copy reads it; if the write fails,
  // nothing is restarted.
  if (i != -1 && tvplat::WriteIniText(ConfigPath, "方案选中", "方案", tvplat::ToText(i))) {
    tvplat::WriteFileBytes(tvplat::GetRunDirectory() + "/" + kRestartScriptName,
                           RestartScript(tvplat::GetExeFileName()));
    // Started before this process ends, as ServiceExit does not return; the script does the
    // waiting.
    tvplat::RunProgram(kRestartScriptName, false, 1);
    tvplat::Delay(50);
    ServiceExit(0);
  }
  if (tvplat::ComboBoxCurrentIndex(组合框1) == -1) {
    tvplat::ShowMessageBox("没有选中方案，请重新选中", tvplat::kBoxOk);
    tvplat::SetComboBoxCurrentIndex(组合框1, 0);
  }
}

}  // namespace tvapp
