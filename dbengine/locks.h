// Exact reads, opens and locks that can wait out a conflict, and the reference-counted
// locks a database holds on its data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/engine_file.h"
#include "dbengine/errors.h"

namespace tvdb {

class Database;

// Offset -1 in the lock operations stands for this range.
constexpr uint64_t kWholeFileStart = 0;
constexpr uint64_t kWholeFileLength = 0x7FFFFFFF;
constexpr int32_t kWholeFile = -1;

// Milliseconds a conflicting open or lock is retried: 0 never, -1 without end.
extern int32_t LockWaitTime;

struct LockEntry {
  int32_t offset;       // a byte of the data file, or kWholeFile
  uint32_t extraHolds;  // further holds beyond the first
};
using LockList = std::vector<LockEntry>;

// Inline, so that the read's system call returns straight to the caller's frame.
inline bool ReadExact(EngineFile& file, void* buffer, int n) {
  if (n <= 0) return true;
  int got = 0;
  return file.Read(buffer, n, &got) == 0 && got == n;
}
bool IsSharingOrLockViolation(int cause);
bool ShouldRetryLock(int cause, uint32_t startTick);
void RetryPause();
DbErrorCode OpenWithRetry(EngineFile& file, const std::string& path, FileAccess access,
                          FileShare share);
DbErrorCode LockByte(EngineFile& file, int32_t offset, bool lock);
DbErrorCode LockOffset(Database& database, int32_t offset, bool lock);
DbErrorCode LockRecord(Database& database, int32_t n, bool lock);
DbErrorCode ReleaseAllLocks(Database& database);

}  // namespace tvdb
