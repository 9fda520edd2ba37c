// Layout of the auxiliary file of memo and byte-set values, shared by the engine and the
// tests' fixture writers. 512-byte blocks; block 0 starts with the header. Little-endian.
#pragma once

#include <cstdint>

namespace tvdb {

constexpr int kAuxBlockSize = 512;
constexpr uint32_t kAuxMagic = 0x54444557;  // "WEDT"
constexpr int kAuxHeaderSize = 32;
constexpr int kAuxMagicOffset = 0;
constexpr int kAuxVersionOffset = 4;      // the data file's version
constexpr int kAuxBlockCountOffset = 16;  // block 0 included
constexpr int kAuxFreeCountOffset = 20;
constexpr int kAuxFirstFreeOffset = 24;  // 0 = none
// The header's bytes 8 to 15 and 28 to 31 are carried unchanged.

// AuxBlock: previous and next block of the chain (0 = none), bytes used, then the data.
constexpr int kAuxPrevOffset = 0;
constexpr int kAuxNextOffset = 4;
constexpr int kAuxUsedOffset = 8;
constexpr int kAuxLinkBytes = 12;  // prev, next, used
constexpr int kAuxDataOffset = 12;
constexpr int kAuxDataBytes = 500;

// Every byte from here on is enciphered when the database has a password.
constexpr int kAuxPlainPrefix = 4;

}  // namespace tvdb
