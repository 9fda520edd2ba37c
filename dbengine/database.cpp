#include "dbengine/database.h"

#include "dbengine/index_file.h"

namespace tvdb {

Database::Database() = default;

Database::~Database() {
  CloseFiles();
}

// Gives everything back; never fails. The header copy keeps its last contents.
void Database::CloseFiles() {
  if (mainFile) ReleaseAllLocks(*this);
  if (mainFile) mainFile->Close();
  mainFile.reset();
  if (auxFile) auxFile->Close();
  auxFile.reset();
  for (auto& f : indexFiles) {
    if (f) f->Close();
    f.reset();
  }
  indexFiles.clear();
  indexInfos.clear();
  noLocking = false;
  fullPath.clear();
  defaultAlias.clear();
  alias.clear();
  lockList.clear();
  descriptors.clear();
  dataStart = 0;
  currentRecord = 0;
  indexBaseNames.clear();
}

}  // namespace tvdb
