/*
 * Keeps the open databases in a vector in opening order, with the current one marked by its index.
 * A successful open appends and becomes current; a close erases and adjusts the index to match.
 * Positions from IndexOfName therefore hold only until the next close.
 */
#include "dbengine/database_list.h"

#include "dbengine/engine_file.h"
#include "dbengine/full_path.h"
#include "dbengine/names.h"
#include "dbengine/records.h"

namespace tvdb {

DatabaseList::~DatabaseList() {
  CloseAllDatabases();
}

DbErrorCode DatabaseList::OpenAndRegister(const std::string& name, const std::string* password,
                                          bool readOnly, int shareMode, const std::string* alias,
                                          const std::vector<std::string>* indexNames) {
  if (name.empty()) return DbErrFileNotFound;
  std::string path = name;
  AddDefaultExtension(path, "EDB");
  const std::string full = FullPathText(path);
  // The conversion keeps at most 259 bytes; a cut path would name another file, so a path
  // that does not fit (its file name no longer ends it) is refused.
  std::string leaf = path;
  StripFolder(leaf);
  if (full.empty() || full.size() > kMaxFullPath || full.size() < leaf.size() ||
      full.compare(full.size() - leaf.size(), leaf.size(), leaf) != 0)
    return DbErrBadPath;

  // Full paths are compared, so a relative and an absolute name of the same file meet here.
  for (const auto& database : databases)
    if (NamesEqualIgnoringCase(database->fullPath, full)) return DbErrAlreadyOpen;

  auto database = std::make_unique<Database>();
  DbErrorCode rc =
      database->OpenDatabaseFiles(full, password, readOnly, shareMode, alias, indexNames);
  // A failed open drops the new Database and leaves the list and the current index as they were.
  if (rc != DbOk) return rc;
  databases.push_back(std::move(database));
  currentDatabaseIndex = static_cast<int>(databases.size()) - 1;
  return DbOk;
}

int DatabaseList::IndexOfName(const std::string& name) const {
  if (name.empty()) return -1;
  const int n = static_cast<int>(databases.size());
  // Separate passes let an alias on an older database win over a default alias on a newer one.
  for (int i = n - 1; i >= 0; --i)
    if (!databases[i]->alias.empty() && NamesEqualIgnoringCase(databases[i]->alias, name)) return i;
  for (int i = n - 1; i >= 0; --i)
    if (NamesEqualIgnoringCase(databases[i]->defaultAlias, name)) return i;
  for (int i = n - 1; i >= 0; --i)
    if (NamesEqualIgnoringCase(databases[i]->fullPath, name)) return i;
  return -1;
}

void DatabaseList::CloseByName(const std::string& name) {
  if (name.empty()) {
    CloseAt(-1);
    return;
  }
  const int position = IndexOfName(name);
  // An unknown name must stop here, since CloseAt would take -1 as the current database.
  if (position != -1) CloseAt(position);
}

void DatabaseList::CloseAt(int position) {
  if (position == -1) position = currentDatabaseIndex;
  if (position < 0 || position >= static_cast<int>(databases.size())) return;
  databases.erase(databases.begin() + position);  // the destructor closes its files
  // Closing the current database leaves none current. Otherwise the index follows its database:
  // with 2 current, closing 0 makes it 1.
  if (position == currentDatabaseIndex)
    currentDatabaseIndex = -1;
  else if (position < currentDatabaseIndex)
    --currentDatabaseIndex;
}

void DatabaseList::CloseAllDatabases() {
  for (auto& database : databases) database.reset();
  databases.clear();
  currentDatabaseIndex = -1;
}

Database* DatabaseList::Current() const {
  if (currentDatabaseIndex < 0 || currentDatabaseIndex >= static_cast<int>(databases.size()))
    return nullptr;
  // The list keeps ownership; the pointer is good until that database is closed.
  return databases[currentDatabaseIndex].get();
}

DatabaseList& OpenDatabases() {
  static DatabaseList list;
  return list;
}

}  // namespace tvdb
