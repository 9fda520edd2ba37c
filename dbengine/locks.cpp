#include "dbengine/locks.h"

#include <climits>

#include "dbengine/database.h"

namespace tvdb {

int32_t LockWaitTime = 0;

bool IsSharingOrLockViolation(int cause) {
  return cause == CauseSharingViolation || cause == CauseLockViolation;
}

bool ShouldRetryLock(int cause, uint32_t startTick) {
  if (!IsSharingOrLockViolation(cause)) return false;
  if (LockWaitTime == 0) return false;
  if (LockWaitTime == -1) return true;
  const uint32_t passed = TickCount() - startTick;  // unsigned: a wrap does no harm
  return passed <= static_cast<uint32_t>(LockWaitTime);
}

// 20 to 39 ms, from the tick count, so that waiting openers do not retry in step.
void RetryPause() {
  SleepMilliseconds(20 + static_cast<int>(TickCount() % 20));
}

namespace {

// The clock of one waiting operation starts at its first conflict, so an open or a lock that
// succeeds at once reads no clock.
class RetryClock {
 public:
  bool ShouldRetry(int cause) {
    if (!IsSharingOrLockViolation(cause) || LockWaitTime == 0) return false;
    if (!started_) {
      start_ = TickCount();
      started_ = true;
    }
    return ShouldRetryLock(cause, start_);
  }

 private:
  bool started_ = false;
  uint32_t start_ = 0;
};

}  // namespace

DbErrorCode OpenWithRetry(EngineFile& file, const std::string& path, FileAccess access,
                          FileShare share) {
  RetryClock clock;
  for (;;) {
    const int cause = file.Open(path, access, share);
    if (cause == 0) return DbOk;
    if (clock.ShouldRetry(cause)) {
      RetryPause();
      continue;
    }
    return FileErrorToDbError(cause);
  }
}

namespace {

// What follows a failed first attempt: a wait for a conflict to pass, or the failure's code.
[[gnu::noinline]] DbErrorCode LockByteAfterFailure(EngineFile& file, uint64_t position,
                                                   uint64_t count, bool lock, int cause) {
  RetryClock clock;
  for (;;) {
    if (cause == kLockingNotSupported) return DbOk;  // counts as done
    if (cause == kNotAFileFailure) return lock ? DbErrLockFailed : DbErrUnlockFailed;
    if (!lock || !clock.ShouldRetry(cause)) return FileErrorToDbError(cause);
    RetryPause();
    cause = file.LockRange(position, count);
    if (cause == 0) return DbOk;
  }
}

// Inlined where records take and give back their bytes: every call level between a lock's
// system call and the engine's next step costs a mispredicted return after the kernel ran.
[[gnu::always_inline]] inline DbErrorCode LockFileByte(EngineFile& file, int32_t offset,
                                                       bool lock) {
  const uint64_t position = offset == kWholeFile ? kWholeFileStart : static_cast<uint32_t>(offset);
  const uint64_t count = offset == kWholeFile ? kWholeFileLength : 1;
  const int cause = lock ? file.LockRange(position, count) : file.UnlockRange(position, count);
  if (cause == 0) return DbOk;
  return LockByteAfterFailure(file, position, count, lock, cause);
}

}  // namespace

DbErrorCode LockByte(EngineFile& file, int32_t offset, bool lock) {
  return LockFileByte(file, offset, lock);
}

namespace {

bool HasWholeFile(const LockList& list) {
  for (const LockEntry& e : list)
    if (e.offset == kWholeFile) return true;
  return false;
}

// Locks each byte entry of the old list again at the file, in order; keeps only those whose
// lock succeeded (with their extra holds).
void RelockBytes(Database& db, const LockList& old) {
  for (const LockEntry& e : old) {
    if (e.offset == kWholeFile) continue;
    if (LockByte(*db.mainFile, e.offset, true) == DbOk) db.lockList.push_back(e);
  }
}

}  // namespace

DbErrorCode LockOffset(Database& db, int32_t offset, bool lock) {
  if (!db.IsOpen()) return DbErrNotOpen;
  if (db.noLocking) return DbOk;
  // One pass finds the offset's entry and whether the whole file is held.
  LockList& list = db.lockList;
  LockEntry* held = nullptr;
  bool whole = false;
  for (LockEntry& e : list) {
    if (e.offset == offset) held = &e;
    if (e.offset == kWholeFile) whole = true;
  }
  if (held != nullptr) {
    if (lock) {
      ++held->extraHolds;
      return DbOk;
    }
    if (held->extraHolds > 0) {
      --held->extraHolds;
      return DbOk;
    }
    if (offset != kWholeFile) {
      if (!whole) LockFileByte(*db.mainFile, offset, false);
      list.erase(list.begin() + (held - list.data()));
      return DbOk;
    }
    LockList old;
    old.swap(list);
    LockByte(*db.mainFile, kWholeFile, false);
    RelockBytes(db, old);
    return DbOk;
  }
  if (!lock) return DbErrUnlockFailed;
  if (whole) {
    list.push_back({offset, 0});
    return DbOk;
  }
  if (offset != kWholeFile) {
    const DbErrorCode r = LockFileByte(*db.mainFile, offset, true);
    if (r != DbOk) return r;
    list.push_back({offset, 0});
    return DbOk;
  }
  for (const LockEntry& e : list) LockByte(*db.mainFile, e.offset, false);
  const DbErrorCode r = LockByte(*db.mainFile, kWholeFile, true);
  if (r == DbOk) {
    list.push_back({kWholeFile, 0});
    return DbOk;
  }
  LockList old;
  old.swap(list);
  RelockBytes(db, old);
  return r;
}

DbErrorCode LockRecord(Database& db, int32_t n, bool lock) {
  if (!db.IsOpen()) return DbErrNotOpen;
  if (n < 0) return lock ? DbErrLockFailed : DbErrUnlockFailed;
  const int64_t offset =
      static_cast<int64_t>(db.dataStart) + static_cast<int64_t>(n) * db.header.RecordSize();
  if (offset < 0 || offset > INT32_MAX) return lock ? DbErrLockFailed : DbErrUnlockFailed;
  return LockOffset(db, static_cast<int32_t>(offset), lock);
}

DbErrorCode ReleaseAllLocks(Database& db) {
  if (!db.IsOpen()) return DbErrNotOpen;
  if (db.noLocking || db.lockList.empty()) return DbOk;
  if (HasWholeFile(db.lockList)) {
    LockByte(*db.mainFile, kWholeFile, false);
  } else {
    for (const LockEntry& e : db.lockList) LockByte(*db.mainFile, e.offset, false);
  }
  db.lockList.clear();
  return DbOk;
}

}  // namespace tvdb
