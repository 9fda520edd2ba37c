/*
 * Opens the runtime's choosers and keeps the last path chosen for each dialog unit in a
 * process-wide map, so a caller shows the dialog first and asks for the name afterwards.
 */
#include "platform/dialogs.h"

#include <map>

#include "platform/runtime.h"

namespace tvplat {
namespace {

std::map<UnitId, std::string> g_fileNames;

}  // namespace

bool CommonDlgShow(UnitId dialog) {
  const WindowTemplate& tpl = LoadedTemplate();
  std::string filter;
  // An id outside the template's units still shows the dialog, with an empty filter.
  if (dialog >= 0 && dialog < static_cast<int>(tpl.units.size())) filter = tpl.units[dialog].filter;
  std::string path = CurrentRuntime().ChooseOpenFile(filter);
  if (path.empty()) return false;
  g_fileNames[dialog] = path;
  return true;
}

std::string CommonDlgFileName(UnitId dialog) {
  auto it = g_fileNames.find(dialog);
  return it == g_fileNames.end() ? std::string() : it->second;
}

std::string ChooseFolder(const std::string& title) {
  return CurrentRuntime().ChooseFolder(title);
}

}  // namespace tvplat
