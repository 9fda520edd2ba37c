// The data file of the index harnesses and the values their writes put into it: an int "k" at
// 4, a 76-byte text "t" at 8 and a double "d" at 84 of 92-byte records.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "aux_index_fixture.h"
#include "fuzz_support.h"

namespace tvdb::fuzz {

constexpr int kIndexRecordSize = 92;
constexpr int kKeyFields = 3;

inline fixture::DataFileLayout IndexDataLayout(const std::vector<Bytes>& records) {
  fixture::DataFileLayout d;
  d.fields = {{"k", IntField, 4, 0}, {"t", TextField, 8, 76}, {"d", DoubleField, 84, 0}};
  d.recordSize = kIndexRecordSize;
  d.records = records;
  return d;
}

// Texts that fold together in pinyin mode 2 with case and spaces ignored, and long ones that
// differ only at their ends.
inline const char* const kTexts[] = {
    "",
    "\xD5\xC5",
    "\xD4\xE0",
    "zhang",
    "ZHANG",
    "z hang",
    "\xC1\xD6",
    "a",
    "b",
    "A ",
    "  a",
    "x",
    "xxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxx1",
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx2"};
inline const double kDoubles[] = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  1e300,
                                  -1e300,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::denorm_min(),
                                  2.0,
                                  3.0,
                                  std::numeric_limits<double>::quiet_NaN()};

// The value that two input bytes choose for a field (0 k, 1 t, 2 d).
inline Bytes ValueFor(int field, uint8_t a, uint8_t b) {
  Bytes v;
  switch (field) {
    case 0: {  // a few keys most of the time, a wide spread now and then
      const int32_t k = b & 0x80 ? static_cast<int32_t>(a | (b << 8)) : static_cast<int8_t>(a) % 9;
      v.resize(4);
      std::memcpy(v.data(), &k, 4);
      break;
    }
    case 1: {
      const std::string t = kTexts[a % std::size(kTexts)];
      v.assign(t.begin(), t.end());
      break;
    }
    default: {
      const double d = kDoubles[a % std::size(kDoubles)];
      v.resize(8);
      std::memcpy(v.data(), &d, 8);
      break;
    }
  }
  return v;
}

// The record as a field write of value leaves it: the field's bytes replaced, zero-padded.
inline void PutField(Bytes& record, const FieldDescriptor& desc, const Bytes& value) {
  std::fill_n(record.begin() + desc.Offset(), desc.RecordWidth(), 0);
  std::copy_n(value.begin(), std::min<size_t>(value.size(), desc.RecordWidth()),
              record.begin() + desc.Offset());
}

inline bool IndexUses(const IndexInfo& info, int field) {
  return std::find(info.fieldNumbers, info.fieldNumbers + info.keyFieldCount, field) !=
         info.fieldNumbers + info.keyFieldCount;
}

// The records the damaged-index harness starts from, which the index images of its seeds hold.
constexpr int kKeyedRecords = 48;
inline std::vector<Bytes> KeyedRecords() {
  std::vector<Bytes> records;
  for (int r = 0; r < kKeyedRecords; ++r) {
    fixture::RecordBuilder b(kIndexRecordSize);
    b.Raw(4, ValueFor(0, static_cast<uint8_t>(r % 7), 0));
    b.SetText(8, 76, std::string(kTexts[r % std::size(kTexts)]) + std::to_string(r / 5));
    b.Raw(84, ValueFor(2, static_cast<uint8_t>(r / 3), 0));
    records.push_back(b.bytes);
  }
  return records;
}

}  // namespace tvdb::fuzz
