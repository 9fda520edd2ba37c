#include "app/folder_listing.h"

#include <string>

#include "app/program_variables.h"
#include "platform/folder_listing.h"
#include "platform/text.h"
#include "platform/window.h"
#include "resources/main_window_template.h"

namespace tvapp {

// Names with the bytes "mp3" anywhere, case as written, are music; 编辑框4 shows each with a
// line end and then their number.
void ListFolderMusic() {
  std::string shown;
  for (const std::string& name : tvplat::ListFolderFileNames(CurrentSourcePath)) {
    if (tvplat::FindText(name, "mp3") == -1) continue;
    FolderFiles.Append(CurrentSourcePath + "/" + name);
    shown += name + "\r\n";
  }
  tvplat::SetUnitCaption(编辑框4, shown + tvplat::ToText(FolderFiles.Count()));
}

}  // namespace tvapp
