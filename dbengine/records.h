// The record count, the current record, field look-up, and the reading and writing of one field
// of the current record. Every lock an operation takes is given back before it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/data_file_format.h"
#include "dbengine/errors.h"

namespace tvdb {

class Database;

// LockWaitTime in force while the record count's lock is taken.
constexpr int32_t kRecordCountLockWait = 2000;

// The record count the header of the data file holds (0 when negative). *count is 0 on failure.
DbErrorCode ReadRecordCount(Database& database, int32_t* count);
// Makes record n (0-based) current, clamped to the records that exist.
DbErrorCode SetCurrentRecord(Database& database, int64_t n);
// Moves the current record by n; -1 (before the first) and the count (after the last) are
// reachable one step beyond the ends.
DbErrorCode MoveCurrentRecord(Database& database, int64_t n);

// File offset of a record, or of one of its fields (field -1: the record's first byte).
int64_t FieldFileOffset(const Database& database, int64_t record, int field);
// Positions the data file at a field of a record; -10 when its first byte is not in the file.
DbErrorCode SeekField(Database& database, int64_t record, const FieldDescriptor& descriptor);

// Engine name comparison: ASCII letters without regard to case, double-byte characters whole.
bool NamesEqualIgnoringCase(const std::string& a, const std::string& b);

// Look-ups answer none / -1 when the database is not open. number is 0-based.
const FieldDescriptor* FieldAt(const Database& database, int number);
int FieldIndexByName(const Database& database, const std::string& name);
const FieldDescriptor* FindFieldByName(const Database& database, const std::string& name,
                                       int* number);

// The field of the current record, converted by type (texts NUL-terminated, a logical as
// 0xFFFF / 0x0000, a date-time clamped), into buffer.
DbErrorCode ReadFieldData(Database& database, const FieldDescriptor& descriptor,
                          std::vector<uint8_t>* buffer);
DbErrorCode ReadFieldAt(Database& database, int number, std::vector<uint8_t>* buffer);
// Stores a value into a field of the current record (a text padded or cut to its width, a
// logical as one byte, a memo or byte set in the auxiliary file).
DbErrorCode WriteFieldData(Database& database, int number, const uint8_t* data, int length);

// The range a date-time value is kept in: the days of the years 100 to 9999.
constexpr double kMinDateTime = -657434.0;
constexpr double kMaxDateTime = 2958465.0;
double ClampDateTime(double days);

}  // namespace tvdb
