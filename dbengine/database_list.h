// Every database open in the process, oldest first, and which one is current.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbengine/database.h"

namespace tvdb {

class DatabaseList {
 public:
  DatabaseList() = default;
  virtual ~DatabaseList();
  DatabaseList(const DatabaseList&) = delete;
  DatabaseList& operator=(const DatabaseList&) = delete;

  // Opens name (extension "EDB" added, made absolute) on a fresh Database; on success it
  // becomes the current one. The other arguments are those of OpenDatabaseFiles.
  DbErrorCode OpenAndRegister(const std::string& name, const std::string* password, bool readOnly,
                              int shareMode, const std::string* alias,
                              const std::vector<std::string>* indexNames);
  // The newest database known by that alias, else default alias, else full path; -1 if none.
  int IndexOfName(const std::string& name) const;
  // An empty name closes the current database.
  void CloseByName(const std::string& name);
  // -1 stands for the current database; positions that hold none are ignored.
  void CloseAt(int position);
  void CloseAllDatabases();

  // The current database, or none.
  Database* Current() const;

  int currentDatabaseIndex = -1;
  std::vector<std::unique_ptr<Database>> databases;
};

// The process's one list.
DatabaseList& OpenDatabases();

}  // namespace tvdb
