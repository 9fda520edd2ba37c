#include "platform/folder_listing.h"

namespace tvplat {

std::vector<std::string> ListFolderFileNames(const std::string&) {
  return {};
}

}  // namespace tvplat
