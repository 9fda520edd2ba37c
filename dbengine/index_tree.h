// The B-tree operations on an index file, run through an IndexAccess inside its update
// bracket: insertion with splits, removal with merges and borrows, and the key update that
// the field write drives.
#pragma once

#include <cstdint>

#include "dbengine/errors.h"
#include "dbengine/index_access.h"

namespace tvdb {

// Adds (key, record); convert asks for the collation form of the key first.
DbErrorCode InsertKey(IndexAccess& access, const uint8_t* key, int32_t record, bool convert);
// Removes (key, record); -58 when it is not there.
DbErrorCode DeleteKey(IndexAccess& access, const uint8_t* key, int32_t record, bool convert);
// Moves record's entry from oldKey to newKey (raw key-field bytes, key length each).
DbErrorCode UpdateKey(IndexAccess& access, const uint8_t* oldKey, const uint8_t* newKey,
                      int32_t record);

}  // namespace tvdb
