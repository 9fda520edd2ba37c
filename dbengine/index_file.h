// B-tree index files: the open's index step and the field write's index updates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/cipher_file.h"
#include "dbengine/data_file_format.h"
#include "dbengine/errors.h"
#include "dbengine/index_file_format.h"

namespace tvdb {

class Database;

// One open index, as its header describes it; fixed from the open to the close.
struct IndexInfo {
  int32_t collationMode = 0;
  int32_t collationFlags = 0;
  int32_t pageSize = 0;
  int32_t keyLength = 0;
  int32_t keysPerPage = 0;  // most entries of a leaf, separators of an inner page
  int32_t half = 0;         // the split point
  int32_t keyFieldCount = 0;
  int32_t fieldNumbers[kMaxKeyFields] = {};  // 0-based data field numbers
  int32_t typeCodes[kMaxKeyFields] = {};     // KeyFieldCodes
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

// The key of a record for an index: its key fields' stored bytes, concatenated; empty when a
// key field lies outside the record.
std::vector<uint8_t> RecordKey(const Database& database, const IndexInfo& info,
                               const uint8_t* record, int recordSize);

// Keeps every open index whose keys use the field in step with a record that changed from
// oldRecord to newRecord (whole records). The first failing index decides the result, and
// the indexes moved before it are moved back, so that the caller can restore the field.
DbErrorCode UpdateIndexesForWrite(Database& database, int number, const uint8_t* oldRecord,
                                  const uint8_t* newRecord, int record);

}  // namespace tvdb
