#include "dbengine/index_file.h"

#include "dbengine/database.h"

namespace tvdb {

// Placeholder until index files land: a database opened with index names cannot open.
DbErrorCode OpenIndexFiles(const std::vector<std::string>&, const std::string&, FileAccess,
                           FileShare, const std::vector<FieldDescriptor>&, int32_t,
                           std::vector<std::unique_ptr<CipherFile>>*,
                           std::vector<std::unique_ptr<IndexInfo>>*, std::vector<std::string>*) {
  return DbErrIndexOpenFailed;
}
bool IsIndexedField(const Database&, int) { return false; }
DbErrorCode UpdateIndexesForWrite(Database&, int, const uint8_t*, const uint8_t*, int) {
  return DbErrIndexUpdate;
}

}  // namespace tvdb
