// Key order of the index files and the collation form in which they store keys: text parts
// folded for letter case and spaces, hanzi replaced by pinyin sort codes.
#pragma once

#include <cstdint>
#include <vector>

namespace tvdb {

struct IndexInfo;

// Collation flags of an index header.
constexpr int32_t kCollateIgnoreCase = 1;
constexpr int32_t kCollateIgnoreSpaces = 2;
// Collation modes; any other value acts as kCollatePlain.
constexpr int32_t kCollatePlain = 0;
constexpr int32_t kCollatePinyin = 1;
constexpr int32_t kCollatePinyinFolded = 2;

// -1, 0 or 1: the order of two keys of the index's key length, part by part.
int CompareKeys(const uint8_t* a, const uint8_t* b, const IndexInfo& info);

// The collation form of the key: the key itself, or out's data filled with a new form of the
// same length. out is emptied in every case.
const uint8_t* NormaliseTextKey(const uint8_t* key, std::vector<uint8_t>* out,
                                const IndexInfo& info);

// The folding of pinyin mode 2 for one byte of a sort code, given the byte it goes with.
uint8_t RemapSortCodeByte(uint8_t x, uint8_t context);

// The sort code of a GB2312 hanzi, 0 when it has none (or the bytes are not such a hanzi).
uint16_t SortCodeOf(uint8_t lead, uint8_t trail);

// Bytes a key part of this KeyFieldCode takes (negative codes are texts of that width).
int KeyFieldWidth(int32_t code);

}  // namespace tvdb
