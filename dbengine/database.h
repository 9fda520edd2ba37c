// One open database: its files, its header and descriptors, its current record, its locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/cipher_file.h"
#include "dbengine/data_file_format.h"
#include "dbengine/locks.h"

namespace tvdb {

struct IndexInfo;  // index_file.h

class Database {
 public:
  Database();
  virtual ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool IsOpen() const { return mainFile != nullptr; }
  // F, the length of the descriptor table.
  int FieldCount() const { return static_cast<int>(descriptors.size()); }
  // The open index files; their descriptions and base names stand in the same order.
  int IndexCount() const { return static_cast<int>(indexFiles.size()); }

  // Opens and checks every file of the database; takes them only when all checks passed.
  // password "?" asks the operator. shareMode: 0 deny none, 1 deny read, 2 deny write,
  // anything else exclusive.
  DbErrorCode OpenDatabaseFiles(const std::string& path, const std::string* password, bool readOnly,
                                int shareMode, const std::string* alias,
                                const std::vector<std::string>* indexNames);
  void CloseFiles();

  std::unique_ptr<CipherFile> mainFile;
  bool noLocking = false;
  std::string fullPath;
  std::string defaultAlias;
  std::string alias;
  LockList lockList;
  DatabaseHeader header = DatabaseHeader::Fresh();
  std::vector<FieldDescriptor> descriptors;
  int dataStart = 0;
  int currentRecord = 0;
  std::unique_ptr<CipherFile> auxFile;
  std::vector<std::unique_ptr<CipherFile>> indexFiles;
  std::vector<std::unique_ptr<IndexInfo>> indexInfos;
  std::vector<std::string> indexBaseNames;
};

}  // namespace tvdb
