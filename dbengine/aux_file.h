// The auxiliary file of memo and byte-set values: chains of 512-byte blocks with a free list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/cipher_file.h"
#include "dbengine/errors.h"

namespace tvdb {

// The open's auxiliary step: opens and checks the file, repairs it, and hands it over unlocked.
DbErrorCode OpenAuxiliaryFile(const std::string& path, const std::string& password,
                              FileAccess access, FileShare share, int32_t version, bool readOnly,
                              std::unique_ptr<CipherFile>* out);

// The value of the chain that starts at firstBlock (0: the empty value).
DbErrorCode ReadAuxValue(CipherFile& aux, uint32_t firstBlock, std::vector<uint8_t>* value);
// Makes the record name a value's first block; 0 or the failure's code.
using AuxCommit = std::function<DbErrorCode(uint32_t firstBlock)>;
// Stores a value in place of the chain at oldFirst; *newFirst is its first block (0 if empty).
// A damaged chain, free list or header fails with -59 before anything is written. commit, when
// given, runs once the new chain is written and before the old chain's surplus is given back;
// after a later failure every byte written gets its old value back and commit runs again with
// oldFirst, so the record keeps its old value.
DbErrorCode WriteAuxValue(CipherFile& aux, const uint8_t* data, int length, uint32_t oldFirst,
                          uint32_t* newFirst, const AuxCommit& commit = nullptr);

}  // namespace tvdb
