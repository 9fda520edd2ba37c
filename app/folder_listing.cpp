#include "app/folder_listing.h"

#include <utility>

#include "app/program_variables.h"
#include "platform/folder_listing.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {
namespace {

// Whether the folder text's last character is a separator, as in the drive root "E:\".
bool EndsWithSeparator(const std::string& folder) {
  size_t last = 0;
  for (size_t i = 0; i < folder.size(); i += tvplat::CharLengthAt(folder, i)) last = i;
  return !folder.empty() && (folder[last] == '\\' || folder[last] == '/');
}

// folder + "\" + name ("E:\音乐" and "a.mp3" give "E:\音乐\a.mp3"); a folder that already ends
// with a separator gets none ("E:\" gives "E:\a.mp3").
std::string FolderFilePath(const std::string& folder, const std::string& name) {
  return EndsWithSeparator(folder) ? folder + name : folder + "\\" + name;
}

}  // namespace

std::vector<std::string> AppendFolderMusic(const std::string& folder, TextArray& list) {
  std::vector<std::string> music;
  for (std::string& name : tvplat::ListFolderFileNames(folder)) {
    if (tvplat::FindText(name, "mp3") == -1) continue;
    list.Append(FolderFilePath(folder, name));
    music.push_back(std::move(name));
  }
  return music;
}

// 编辑框4 shows each name with a line end and then the number FolderFiles holds.
void ListFolderMusic() {
  // FolderFiles is not emptied here; StartFolderBell clears it before a new folder is listed.
  std::string shown;
  for (const std::string& name : AppendFolderMusic(CurrentSourcePath, FolderFiles))
    shown += name + "\r\n";
  tvplat::SetUnitCaption(编辑框4, shown + tvplat::ToText(FolderFiles.Count()));
}

}  // namespace tvapp
