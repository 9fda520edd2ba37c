/*
 * Turns a folder into a playlist: AppendFolderMusic filters the file names and appends their
 * paths, and ListFolderMusic applies it to CurrentSourcePath and shows the result.
 */
#include "app/folder_listing.h"

#include <utility>

#include "app/program_variables.h"
#include "platform/folder_listing.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {

std::vector<std::string> AppendFolderMusic(const std::string& folder, TextArray& list) {
  std::vector<std::string> music;
  for (std::string& name : tvplat::ListFolderFileNames(folder)) {
    if (tvplat::FindText(name, "mp3") == -1) continue;
    list.Append(folder + "/" + name);
    // Moved last, because the path above is built from the name.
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
