#include "dbengine/data_file_format.h"

#include <limits>

#include "dbengine/errors.h"

namespace tvdb {

int FieldTypeSize(int type) {
  switch (type) {
    case ByteField:
    case LogicalField:
      return 1;
    case ShortField:
      return 2;
    case IntField:
    case FloatField:
    case SubPointerField:
    case ByteSetField:
    case MemoField:
      return 4;
    case LongField:
    case DoubleField:
    case DateTimeField:
      return 8;
    case TextField:
      return 0;
    default:
      return -1;
  }
}

DatabaseHeader DatabaseHeader::Fresh() {
  DatabaseHeader h;
  StoreValue(h.bytes + kMagicOffset, kPlainMagic);
  PutI32(h.bytes + kVersionOffset, kFormatVersion);
  return h;
}

int CheckHeaderRead(int bytesRead) {
  return bytesRead == kHeaderSize ? DbOk : DbErrNotDatabase;
}

int CheckMagic(const DatabaseHeader& header) {
  const uint32_t m = header.Magic();
  return m == kPlainMagic || m == kCipheredMagic ? DbOk : DbErrNotDatabase;
}

int CheckHeaderFigures(const DatabaseHeader& header) {
  if (header.RecordSize() < 1) return DbErrNotDatabase;
  if (header.RecordCount() < 0) return DbErrNotDatabase;
  if (header.RecordCounter() < 1) return DbErrNotDatabase;
  return DbOk;
}

// Signed comparison: zero and negative versions are accepted.
int CheckVersion(const DatabaseHeader& header) {
  return header.Version() > kFormatVersion ? DbErrVersionTooHigh : DbOk;
}

int CheckFieldCount(bool read, int32_t fieldCount) {
  return read && fieldCount >= 1 ? DbOk : DbErrNotDatabase;
}

int CheckDescriptorsRead(bool read) {
  return read ? DbOk : DbErrNotDatabase;
}

// n = (file length - DataStart) / S as an unsigned division. The format's division is a 32-bit
// one; it is made on the whole 64-bit length here, so that a file beyond 4 GiB is not taken for
// a short one and cut. A length below DataStart cannot occur after rule 6 (the descriptors
// were read); it counts as no whole record.
bool FileShorterThanCount(uint64_t fileLength, int dataStart, const DatabaseHeader& header,
                          uint64_t* wholeRecords) {
  const uint64_t start = dataStart < 0 ? 0 : static_cast<uint64_t>(dataStart);
  const uint64_t rest = fileLength > start ? fileLength - start : 0;
  const int32_t size = header.RecordSize();
  const uint64_t n = size < 1 ? 0 : rest / static_cast<uint64_t>(size);
  if (wholeRecords) *wholeRecords = n;
  const int32_t count = header.RecordCount();
  return count > 0 && n < static_cast<uint64_t>(count);
}

int CheckDescriptor(const FieldDescriptor& d, int32_t recordSize) {
  bool nul = false;
  for (int i = 0; i < kFieldNameMax; ++i) {
    if (d.bytes[i] == 0) {
      nul = true;
      break;
    }
  }
  if (!nul) return DbErrNotDatabase;
  if (d.Offset() < 0) return DbErrNotDatabase;
  if (d.Type() < ByteField || d.Type() > MemoField) return DbErrNotDatabase;
  if (d.Type() == TextField && d.Width() < 1) return DbErrNotDatabase;
  if (int64_t{d.Offset()} + d.RecordWidth() > recordSize) return DbErrNotDatabase;
  return DbOk;
}

int CheckRecordSize(int dataStart, const DatabaseHeader& header) {
  const int64_t end = int64_t{dataStart} + header.RecordSize();
  return end > std::numeric_limits<int32_t>::max() ? DbErrNotDatabase : DbOk;
}

// DataStart must stay an int, so the table may not reach past INT32_MAX.
int64_t DescriptorBytes(int32_t fieldCount) {
  if (fieldCount < 0) return -1;
  const int64_t bytes = static_cast<int64_t>(fieldCount) * kDescriptorSize;
  if (bytes > std::numeric_limits<int32_t>::max() - kDescriptorsOffset) return -1;
  return bytes;
}

}  // namespace tvdb
