// Engine status codes, their fixed texts, and the per-thread last error.
#pragma once

#include <cstdint>

namespace tvdb {

// 0 is success; every failure is negative. Texts are GBK.
using DbErrorCode = int32_t;

enum : DbErrorCode {
  DbOk = 0,
  DbErrUnknown = -1,
  DbErrCreateFailed = -2,
  DbErrFileNotFound = -3,
  DbErrBadPath = -4,
  DbErrTooManyOpenFiles = -5,
  DbErrAccessDenied = -6,
  DbErrInvalidFile = -7,
  DbErrRemoveCurrentDir = -8,
  DbErrDirectoryFull = -9,
  DbErrBadSeek = -10,
  DbErrHardIo = -11,
  DbErrSharingViolation = -12,
  DbErrLockViolation = -13,
  DbErrDiskFull = -14,
  DbErrEndOfFile = -15,
  DbErrNoFields = -16,
  DbErrBadFieldType = -17,
  DbErrBadFieldName = -18,
  DbErrBadFieldSize = -19,
  DbErrDuplicateFieldName = -20,
  DbErrOpenFailed = -21,
  DbErrNotDatabase = -22,
  DbErrVersionTooHigh = -23,
  DbErrBadAlias = -24,
  DbErrBeforeFirst = -25,
  DbErrAfterLast = -26,
  DbErrNotOpen = -27,
  DbErrLockFailed = -28,
  DbErrUnlockFailed = -29,
  DbErrIndexOpenFailed = -30,
  DbErrNotIndex = -31,
  DbErrIndexVersion = -32,
  DbErrIndexAlreadyOpen = -33,
  DbErrTooManyIndexes = -34,
  DbErrAuxReadFailed = -35,
  DbErrAuxVersion = -36,
  DbErrNotAux = -37,
  DbErrAlreadyOpen = -38,
  DbErrTooManyKeyFields = -39,
  DbErrFieldNotFound = -40,
  DbErrIndexCreateFailed = -41,
  DbErrKeyFieldKind = -42,
  DbErrKeyFieldMissing = -43,
  DbErrNoSuchRecord = -44,
  DbErrAllocFailed = -45,
  DbErrReadField = -46,
  DbErrWriteField = -47,
  DbErrFileSize = -48,
  DbErrIndexFileSize = -49,
  DbErrAuxCreateFailed = -50,
  DbErrIndexAddFailed = -51,
  DbErrIndexAccess = -52,
  DbErrKeyFieldSize = -53,
  DbErrKeyFieldType = -54,
  DbErrOutOfMemory = -55,
  DbErrKeyTooLong = -56,
  DbErrLastIndexEntry = -57,
  DbErrIndexEntryNotFound = -58,
  DbErrAuxAccess = -59,
  DbErrNoCurrentRecord = -60,
  DbErrNoSuchField = -61,
  DbErrReadRecord = -62,
  DbErrWriteRecord = -63,
  DbErrIndexUpdate = -64,
  DbErrRecordCount = -65,
  DbErrDatabaseNotOpen = -66,
  DbErrNoCurrentDatabase = -67,
  DbErrIndexNotFound = -68,
  DbErrNoCurrentIndex = -69,
  DbErrFieldType = -70,
  DbErrFieldOrType = -71,
  DbErrValueType = -72,
  DbErrKeyCount = -73,
  DbErrNotExclusive = -74,
  DbErrExpression = -75,
  DbErrExpressionType = -76,
  DbErrPassword = -78,
  DbErrPasswordChange = -79,
  DbErrBadPasswordText = -80,
};

// What a failed file operation reports to the engine.
enum FileFailureCause : int {
  CauseNone = 0,
  CauseGeneric = 1,
  CauseFileNotFound = 2,
  CauseBadPath = 3,
  CauseTooManyOpenFiles = 4,
  CauseAccessDenied = 5,
  CauseInvalidFile = 6,
  CauseRemoveCurrentDir = 7,
  CauseDirectoryFull = 8,
  CauseBadSeek = 9,
  CauseHardIo = 10,
  CauseSharingViolation = 11,
  CauseLockViolation = 12,
  CauseDiskFull = 13,
  CauseEndOfFile = 14,
};

struct DbErrorEntry {
  DbErrorCode code;
  const char* text;
};

// Code 0 first, then the negative codes in descending order.
extern const DbErrorEntry DbErrorTable[];
extern const int DbErrorTableSize;

// The code's constant text; "未知错误" for a code that is not in the table.
const char* DbErrorText(DbErrorCode code);

DbErrorCode FileErrorToDbError(int cause);
// A failed file operation (cause 1 to 14) gives its cause's code; anything else the
// operation's own code.
DbErrorCode FileErrorOr(int cause, DbErrorCode otherwise);

// The calling thread's last command status; 0 until its first command.
DbErrorCode& DbLastError();

}  // namespace tvdb
