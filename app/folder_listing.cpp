#include "app/folder_listing.h"

namespace tvapp {

void ListFolderMusic() {}

}  // namespace tvapp
