// The names of the files directly inside one folder, in name order; nothing when the folder
// cannot be read. folder is a system text (GBK, Windows forms understood); names come back as
// system texts without their folder.
#pragma once

#include <string>
#include <vector>

namespace tvplat {

std::vector<std::string> ListFolderFileNames(const std::string& folder);

}  // namespace tvplat
