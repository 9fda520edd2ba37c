// B-tree index files: the open's index step and the field write's index updates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/cipher_file.h"
#include "dbengine/data_file_format.h"
#include "dbengine/errors.h"

namespace tvdb {

class Database;

struct IndexInfo {
  int32_t keyLength = 0;
  int32_t keyFieldCount = 0;
  std::vector<int32_t> keyFields;  // field numbers
};

// The open's index step. Empty names are passed over; files come back unlocked, in name order.
DbErrorCode OpenIndexFiles(const std::vector<std::string>& names, const std::string& folder,
                           FileAccess access, FileShare share,
                           const std::vector<FieldDescriptor>& descriptors, int32_t version,
                           std::vector<std::unique_ptr<CipherFile>>* files,
                           std::vector<std::unique_ptr<IndexInfo>>* infos,
                           std::vector<std::string>* fullPaths);

// Whether some open index lists the field (0-based number) among its key fields.
bool IsIndexedField(const Database& database, int number);

// Keeps every open index whose keys use the field in step with a record that changed from
// oldRecord to newRecord (whole records). The last failing index decides the result.
DbErrorCode UpdateIndexesForWrite(Database& database, int number, const uint8_t* oldRecord,
                                  const uint8_t* newRecord, int record);

}  // namespace tvdb
