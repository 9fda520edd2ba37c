#include "dbengine/aux_file.h"

namespace tvdb {

// Placeholder until the auxiliary file lands: a database with memo fields cannot open.
DbErrorCode OpenAuxiliaryFile(const std::string&, const std::string&, FileAccess, FileShare,
                              int32_t, bool, std::unique_ptr<CipherFile>*) {
  return DbErrAuxReadFailed;
}
DbErrorCode ReadAuxValue(CipherFile&, uint32_t, std::vector<uint8_t>*) { return DbErrAuxAccess; }
DbErrorCode WriteAuxValue(CipherFile&, const uint8_t*, int, uint32_t, uint32_t*) {
  return DbErrAuxAccess;
}

}  // namespace tvdb
