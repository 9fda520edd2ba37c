// Layout of an index file, shared by the engine and the tests' fixture writers.
// Little-endian; never enciphered. Page n lies at n * page size; page 0 holds the header.
#pragma once

#include <cstdint>
#include <cstring>

#include "dbengine/byte_order.h"

namespace tvdb {

constexpr uint32_t kIndexMagic = 0x584E4557;  // "WENX"
constexpr int kIndexHeaderSize = 224;
constexpr int kIdxMagicOffset = 0;
constexpr int kIdxVersionOffset = 4;
constexpr int kIdxCollationModeOffset = 16;
constexpr int kIdxCollationFlagsOffset = 20;
constexpr int kIdxPageCountOffset = 24;
constexpr int kIdxFreeCountOffset = 28;
constexpr int kIdxFirstFreeOffset = 32;
constexpr int kIdxRootOffset = 36;
constexpr int kIdxPageSizeOffset = 40;
constexpr int kIdxKeyLengthOffset = 44;
constexpr int kIdxKeyFieldCountOffset = 48;
constexpr int kIdxKeyNamesOffset = 52;  // 8 slots of 17 bytes, NUL-terminated
constexpr int kIdxKeyNameSlot = 17;
constexpr int kIdxKeyCodesOffset = 188;  // 8 int32 KeyFieldCodes

constexpr int kMaxKeyFields = 8;
constexpr int kMaxKeyLength = 80;
constexpr int kMinIndexPageSize = 512;
constexpr int kMaxIndexFiles = 10;  // index files one database opens at most

// KeyFieldCode: 1 to 9 are the data field types of the same number, -n a text of width n.
// 10 to 12 (a text without width, a byte set, a memo) cannot be keys.

// IndexPage: int16 flags, int16 entry count, then entries of int32 value + key.
constexpr int kPageFlagsOffset = 0;
constexpr int kPageCountOffset = 2;
constexpr int kPageEntriesOffset = 4;
constexpr int16_t kPageLeaf = 0;
constexpr int16_t kPageInner = 1;  // bit 0
constexpr int16_t kPageFree = 2;   // bit 1
// A free page: previous and next free page (0 = none), zero from offset 12 on.
constexpr int kFreePrevOffset = 4;
constexpr int kFreeNextOffset = 8;
constexpr int kFreeZeroFrom = 12;

// Bytes of one entry: its int32 value (record number or child page) and its key.
constexpr int EntrySize(int keyLength) {
  return keyLength + 4;
}
// Entries (or separators) a page holds at most.
constexpr int KeysPerPage(int pageSize, int keyLength) {
  return static_cast<int>(static_cast<uint32_t>(pageSize - 8) /
                          static_cast<uint32_t>(keyLength + 4));
}

}  // namespace tvdb
