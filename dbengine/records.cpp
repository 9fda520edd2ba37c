#include "dbengine/records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dbengine/aux_file.h"
#include "dbengine/byte_order.h"
#include "dbengine/database.h"
#include "dbengine/index_file.h"
#include "dbengine/locks.h"
#include "platform/gbk_scan.h"

namespace tvdb {
namespace {

// Runs body under the lock of the current record's first byte.
template <typename Body>
DbErrorCode UnderRecordLock(Database& database, Body body) {
  const int32_t record = database.currentRecord;
  DbErrorCode rc = LockRecord(database, record, true);
  if (rc != DbOk) return rc;
  rc = body();
  LockRecord(database, record, false);
  return rc;
}

// Writes a field's old bytes back after its indexes refused the new ones.
void RestoreField(CipherFile& file, int64_t offset, const uint8_t* old, size_t n) {
  if (file.Seek(static_cast<uint64_t>(offset)) == 0) file.Write(old, static_cast<int>(n));
}

// SeekField, giving the file length it took as well.
DbErrorCode SeekFieldIn(Database& database, int64_t record, const FieldDescriptor& descriptor,
                        uint64_t* length) {
  const int64_t offset = FieldFileOffset(database, record, -1) + descriptor.Offset();
  CipherFile& file = *database.mainFile;
  int cause = file.GetLength(length);
  if (cause != 0) return FileErrorOr(cause, DbErrBadSeek);
  if (offset < 0 || static_cast<uint64_t>(offset) >= *length) return DbErrBadSeek;
  cause = file.Seek(static_cast<uint64_t>(offset));
  return cause == 0 ? DbOk : FileErrorOr(cause, DbErrBadSeek);
}

// Whether n bytes from offset lie inside a file of this length. A buffer is sized by a field or
// a record only once its bytes are known to be there, so that no header can make a read or write
// allocate more than the file holds.
bool LiesInFile(int64_t offset, int64_t n, uint64_t length) {
  return offset >= 0 && n >= 0 &&
         static_cast<uint64_t>(offset) + static_cast<uint64_t>(n) <= length;
}

}  // namespace

double ClampDateTime(double days) {
  if (!(days >= kMinDateTime)) return kMinDateTime;  // NaN included
  if (days > kMaxDateTime) return kMaxDateTime;
  return days;
}

DbErrorCode ReadRecordCount(Database& database, int32_t* count) {
  *count = 0;
  if (!database.IsOpen()) return DbErrNotOpen;

  // Another process may be changing the count: wait for its byte a little longer than usual.
  const int32_t saved = LockWaitTime;
  if (LockWaitTime <= kRecordCountLockWait) LockWaitTime = kRecordCountLockWait;
  DbErrorCode rc = LockOffset(database, kRecordCountOffset, true);
  LockWaitTime = saved;
  if (rc != DbOk) return rc;

  uint8_t bytes[8];
  int got = 0;
  CipherFile& file = *database.mainFile;
  int cause = file.Seek(kRecordCountOffset);
  if (cause == 0) cause = file.Read(bytes, 8, &got);
  if (cause != 0) {
    rc = FileErrorOr(cause, DbErrRecordCount);
  } else if (got < 8) {
    rc = DbErrRecordCount;
  } else {
    *count = std::max(GetI32(bytes), 0);
  }
  LockOffset(database, kRecordCountOffset, false);
  return rc;
}

DbErrorCode SetCurrentRecord(Database& database, int64_t n) {
  int32_t count = 0;
  DbErrorCode rc = ReadRecordCount(database, &count);
  if (rc != DbOk) return rc;
  database.currentRecord =
      count == 0 ? 0 : static_cast<int>(std::clamp<int64_t>(n, 0, int64_t{count} - 1));
  return DbOk;
}

DbErrorCode MoveCurrentRecord(Database& database, int64_t n) {
  if (n == 0) return DbOk;
  int32_t count = 0;
  DbErrorCode rc = ReadRecordCount(database, &count);
  if (rc != DbOk) return rc;
  const int64_t current = database.currentRecord;
  if (n > 0 && (count == 0 || current >= count)) return DbErrAfterLast;
  if (n < 0 && (count == 0 || current < 0)) return DbErrBeforeFirst;
  // n is at most 64 bits and current at most 32: clamp n first so the sum cannot overflow.
  const int64_t step = std::clamp<int64_t>(n, -(int64_t{1} << 40), int64_t{1} << 40);
  database.currentRecord = static_cast<int>(std::clamp<int64_t>(current + step, -1, count));
  return DbOk;
}

// 64-bit so that a large record number cannot wrap onto another record.
int64_t FieldFileOffset(const Database& database, int64_t record, int field) {
  int64_t offset = record * database.header.RecordSize() + database.dataStart;
  if (field != -1) offset += database.descriptors[field].Offset();
  return offset;
}

DbErrorCode SeekField(Database& database, int64_t record, const FieldDescriptor& descriptor) {
  uint64_t length = 0;
  return SeekFieldIn(database, record, descriptor, &length);
}

const FieldDescriptor* FieldAt(const Database& database, int number) {
  if (!database.IsOpen() || number < 0 || number >= database.FieldCount()) return nullptr;
  return &database.descriptors[number];
}

bool NamesEqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (tvplat::GbkCharLength(a.data(), a.size(), i) == 2) {
      // A double-byte character compares as a whole: its second byte is never folded.
      if (ca != cb || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (fold(ca) != fold(cb)) return false;
  }
  return true;
}

int FieldIndexByName(const Database& database, const std::string& name) {
  if (!database.IsOpen()) return -1;
  for (int i = 0; i < database.FieldCount(); ++i) {
    const char* stored = database.descriptors[i].Name();
    if (NamesEqualIgnoringCase(std::string(stored, strnlen(stored, kFieldNameBytes)), name))
      return i;
  }
  return -1;
}

const FieldDescriptor* FindFieldByName(const Database& database, const std::string& name,
                                       int* number) {
  *number = FieldIndexByName(database, name);
  return *number < 0 ? nullptr : &database.descriptors[*number];
}

DbErrorCode ReadFieldData(Database& database, const FieldDescriptor& descriptor,
                          std::vector<uint8_t>* buffer) {
  if (!database.IsOpen()) return DbErrNotOpen;
  const int width = descriptor.RecordWidth();
  if (width < 0) return DbErrReadField;
  if (database.currentRecord < 0) return DbErrNoCurrentRecord;

  return UnderRecordLock(database, [&]() -> DbErrorCode {
    uint64_t length = 0;
    DbErrorCode rc = SeekFieldIn(database, database.currentRecord, descriptor, &length);
    if (rc != DbOk) return rc;
    const int64_t offset =
        FieldFileOffset(database, database.currentRecord, -1) + descriptor.Offset();
    if (!LiesInFile(offset, width, length)) return DbErrReadField;  // as a short read
    try {
      buffer->assign(static_cast<size_t>(width), 0);
    } catch (const std::bad_alloc&) {
      return DbErrAllocFailed;
    }
    if (!ReadExact(*database.mainFile, buffer->data(), width)) return DbErrReadField;

    const int type = descriptor.Type();
    try {
      if (type == MemoField || type == ByteSetField) {
        if (!database.auxFile) return DbErrReadField;
        const uint32_t first = static_cast<uint32_t>(GetI32(buffer->data()));
        std::vector<uint8_t> value;
        rc = ReadAuxValue(*database.auxFile, first, &value);
        if (rc != DbOk) return rc;
        *buffer = std::move(value);
      }
      switch (type) {
        case TextField:
        case MemoField: {
          auto nul = std::find(buffer->begin(), buffer->end(), uint8_t{0});
          if (nul == buffer->end())
            buffer->push_back(0);
          else
            buffer->erase(nul + 1, buffer->end());
          break;
        }
        case LogicalField: {
          const uint8_t v = (*buffer)[0] != 0 ? 0xFF : 0x00;
          *buffer = {v, v};
          break;
        }
        case DateTimeField: {
          double days;
          std::memcpy(&days, buffer->data(), 8);
          days = ClampDateTime(days);
          std::memcpy(buffer->data(), &days, 8);
          break;
        }
        default:
          break;
      }
    } catch (const std::bad_alloc&) {
      return DbErrAllocFailed;
    }
    return DbOk;
  });
}

DbErrorCode ReadFieldAt(Database& database, int number, std::vector<uint8_t>* buffer) {
  const FieldDescriptor* descriptor = FieldAt(database, number);
  if (!database.IsOpen()) return DbErrNotOpen;
  if (descriptor == nullptr) return DbErrNoSuchField;
  return ReadFieldData(database, *descriptor, buffer);
}

DbErrorCode WriteFieldData(Database& database, int number, const uint8_t* data, int length) {
  if (!database.IsOpen()) return DbErrNotOpen;
  if (number < 0 || number >= database.FieldCount()) return DbErrNoSuchField;
  if (database.currentRecord < 0) return DbErrNoCurrentRecord;
  if (length < 0) length = 0;

  const FieldDescriptor& descriptor = database.descriptors[number];
  const int width = descriptor.RecordWidth();
  if (width < 0) return DbErrWriteField;
  const bool indexed = IsIndexedField(database, number);
  CipherFile& file = *database.mainFile;

  return UnderRecordLock(database, [&]() -> DbErrorCode {
    try {
      const int64_t offset = FieldFileOffset(database, database.currentRecord, number);
      uint64_t fileLength = 0;
      int cause = file.GetLength(&fileLength);
      if (cause != 0) return FileErrorOr(cause, DbErrWriteField);
      if (offset < 0 || static_cast<uint64_t>(offset) >= fileLength) return DbErrNoCurrentRecord;
      if (!LiesInFile(offset, width, fileLength)) return DbErrNoCurrentRecord;

      std::vector<uint8_t> bytes;
      switch (descriptor.Type()) {
        case TextField:
          // Padded with zeros or cut to the width; a text as long as the field keeps no NUL.
          bytes.assign(static_cast<size_t>(width), 0);
          std::copy_n(data, std::min(length, width), bytes.begin());
          break;
        case LogicalField: {
          uint16_t low = 0;
          if (length > 0) std::memcpy(&low, data, std::min(length, 2));
          bytes = {static_cast<uint8_t>(low != 0 ? 1 : 0)};
          break;
        }
        case MemoField:
        case ByteSetField: {
          if (!database.auxFile) return DbErrWriteField;
          uint8_t stored[kChainLinkSize];
          if ((cause = file.Seek(static_cast<uint64_t>(offset))) != 0)
            return FileErrorOr(cause, DbErrWriteField);
          if (!ReadExact(file, stored, kChainLinkSize)) return DbErrReadField;
          int valueLength = length;
          if (descriptor.Type() == MemoField)
            valueLength = static_cast<int>(std::find(data, data + length, 0) - data);
          // The record names the new chain before the old chain's surplus is given back, and
          // names the old one again when the chain work fails after that: it never names a
          // freed block.
          auto commit = [&](uint32_t block) -> DbErrorCode {
            uint8_t link[kChainLinkSize];
            StoreValue(link, block);
            int c = file.Seek(static_cast<uint64_t>(offset));
            if (c == 0) c = file.Write(link, kChainLinkSize);
            return c == 0 ? DbOk : FileErrorOr(c, DbErrWriteField);
          };
          uint32_t first = 0;
          return WriteAuxValue(*database.auxFile, data, valueLength,
                               static_cast<uint32_t>(GetI32(stored)), &first, commit);
        }
        default:
          // Never more than the field's own bytes, so a long value cannot spill into the
          // next field or record.
          bytes.assign(data, data + std::min(length, width));
          break;
      }

      std::vector<uint8_t> oldRecord;
      if (indexed) {
        const int recordSize = database.header.RecordSize();
        const int64_t recordStart = FieldFileOffset(database, database.currentRecord, -1);
        if (!LiesInFile(recordStart, recordSize, fileLength)) return DbErrReadField;
        oldRecord.resize(static_cast<size_t>(recordSize));
        if ((cause = file.Seek(static_cast<uint64_t>(recordStart))) != 0)
          return FileErrorOr(cause, DbErrWriteField);
        if (!ReadExact(file, oldRecord.data(), recordSize)) return DbErrReadField;
        const size_t at = static_cast<size_t>(descriptor.Offset());
        if (at + bytes.size() <= oldRecord.size() &&
            std::equal(bytes.begin(), bytes.end(), oldRecord.begin() + at))
          return DbOk;  // unchanged: neither the file nor any index is touched
      }

      if ((cause = file.Seek(static_cast<uint64_t>(offset))) != 0)
        return FileErrorOr(cause, DbErrWriteField);
      if ((cause = file.Write(bytes.data(), static_cast<int>(bytes.size()))) != 0)
        return FileErrorOr(cause, DbErrWriteField);

      if (indexed) {
        std::vector<uint8_t> newRecord = oldRecord;
        const size_t at = static_cast<size_t>(descriptor.Offset());
        std::copy(bytes.begin(), bytes.end(), newRecord.begin() + at);
        DbErrorCode rc = UpdateIndexesForWrite(database, number, oldRecord.data(), newRecord.data(),
                                               database.currentRecord);
        // The indexes were put back as they were: so is the field, and every index still
        // matches its records.
        if (rc != DbOk) RestoreField(file, offset, oldRecord.data() + at, bytes.size());
        return rc;
      }
      return DbOk;
    } catch (const std::bad_alloc&) {
      return DbErrAllocFailed;
    }
  });
}

}  // namespace tvdb
