// The music files of a folder, as a folder bell and try-listen take them.
#pragma once

#include <string>
#include <vector>

#include "app/program_array.h"

namespace tvapp {

// Appends the music files directly in folder, in name order, to list as folder + "\" + name
// (no second separator after a folder such as the drive root "E:\"), and returns their names.
// Names with the bytes "mp3" anywhere, case as written, are music.
std::vector<std::string> AppendFolderMusic(const std::string& folder, TextArray& list);

// The music files of the folder CurrentSourcePath, appended to FolderFiles.
void ListFolderMusic();

}  // namespace tvapp
