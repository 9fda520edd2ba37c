// The music files of the folder CurrentSourcePath, appended to FolderFiles.
#pragma once

namespace tvapp {

void ListFolderMusic();

}  // namespace tvapp
