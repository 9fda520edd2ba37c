// Layout of the data file, shared by the engine and by everything that writes such files
// (the built-in plan, the tests' fixture writers). Little-endian throughout.
#pragma once

#include <cstdint>
#include <cstring>

#include "dbengine/byte_order.h"

namespace tvdb {

// DatabaseHeader, 112 bytes at offset 0.
constexpr int kHeaderSize = 112;
constexpr int kMagicOffset = 0;
constexpr int kVersionOffset = 4;
constexpr int kStampOffset = 8;           // OLE automation date; never read
constexpr int kRecordCountOffset = 16;    // also the byte locked while the count is read
constexpr int kRecordCounterOffset = 20;  // carried, not interpreted
constexpr int kRecordSizeOffset = 24;
constexpr int kVerifierOffset = 28;  // 32 hex digits + NUL in a "WCDB" file
constexpr int kVerifierLength = 33;

constexpr uint32_t kPlainMagic = 0x42444557;     // "WEDB"
constexpr uint32_t kCipheredMagic = 0x42444357;  // "WCDB"
constexpr int32_t kFormatVersion = 0x00010000;

// Field count at 112, then the descriptors.
constexpr int kFieldCountOffset = 112;
constexpr int kDescriptorsOffset = 116;
constexpr int kDescriptorSize = 72;
constexpr int kFieldNameBytes = 20;
constexpr int kFieldNameMax = 17;  // the NUL must stand among these
constexpr int kDescTypeOffset = 20;
constexpr int kDescOffsetOffset = 24;
constexpr int kDescWidthOffset = 28;

// Every byte from here on is enciphered in a "WCDB" file.
constexpr int kDataPlainPrefix = 4;

constexpr int DataStartFor(int fieldCount) {
  return kDescriptorsOffset + kDescriptorSize * fieldCount;
}

enum FieldType : int32_t {
  ByteField = 1,
  ShortField = 2,
  IntField = 3,
  LongField = 4,
  FloatField = 5,
  DoubleField = 6,
  LogicalField = 7,
  DateTimeField = 8,
  SubPointerField = 9,
  TextField = 10,
  ByteSetField = 11,
  MemoField = 12,
};

// A memo or byte-set field holds the number of the first block of its value's chain.
constexpr int kChainLinkSize = 4;

// Width in the record: 0 for TextField (the descriptor's width), -1 for an unknown type.
int FieldTypeSize(int type);

struct DatabaseHeader {
  uint8_t bytes[kHeaderSize] = {};

  uint32_t Magic() const { return U32(kMagicOffset); }
  int32_t Version() const { return I32(kVersionOffset); }
  int32_t RecordCount() const { return I32(kRecordCountOffset); }
  int32_t RecordCounter() const { return I32(kRecordCounterOffset); }
  int32_t RecordSize() const { return I32(kRecordSizeOffset); }
  void SetRecordCount(int32_t n) { PutI32(bytes + kRecordCountOffset, n); }

  // A fresh database object's header: "WEDB", the format version, the rest zero.
  static DatabaseHeader Fresh();

 private:
  uint32_t U32(int at) const { return LoadValue<uint32_t>(bytes + at); }
  int32_t I32(int at) const { return GetI32(bytes + at); }
};

struct FieldDescriptor {
  uint8_t bytes[kDescriptorSize] = {};

  const char* Name() const { return reinterpret_cast<const char*>(bytes); }
  int32_t Type() const { return I32(kDescTypeOffset); }
  int32_t Offset() const { return I32(kDescOffsetOffset); }
  int32_t Width() const { return I32(kDescWidthOffset); }
  // Bytes the field occupies in a record: the type's size, or the width of a text.
  int32_t RecordWidth() const { return Type() == TextField ? Width() : FieldTypeSize(Type()); }

 private:
  int32_t I32(int at) const { return GetI32(bytes + at); }
};

// The data file rules, in the order the open applies them. Each answers 0 or the open's code.
// Rules 1 and 2 (the header can be read, the magic is known) and 5, 6 (the field count and
// descriptors can be read) are checks of a read; the functions take what was read.
int CheckHeaderRead(int bytesRead);                    // rule 1: -22 unless 112 bytes came
int CheckMagic(const DatabaseHeader& header);          // rule 2: -22 for an unknown magic
int CheckHeaderFigures(const DatabaseHeader& header);  // rule 3: size, count, counter (-22)
int CheckVersion(const DatabaseHeader& header);        // rule 4: -23 above the format version
int CheckFieldCount(bool read, int32_t fieldCount);    // rule 5: -22
int CheckDescriptorsRead(bool read);                   // rule 6: -22
// Rule 7: whether the file holds fewer whole records than the header says.
bool FileShorterThanCount(uint64_t fileLength, int dataStart, const DatabaseHeader& header,
                          uint64_t* wholeRecords);
// Rule 8 (-22), and a field that ends past the record, which a write would spill into the
// next record.
int CheckDescriptor(const FieldDescriptor& d, int32_t recordSize);
// -22 when one record cannot lie in a file whose positions are 32-bit: a size no file holds.
int CheckRecordSize(int dataStart, const DatabaseHeader& header);
// The byte length of F descriptors, or -1 when it does not fit a 32-bit length.
int64_t DescriptorBytes(int32_t fieldCount);

}  // namespace tvdb
