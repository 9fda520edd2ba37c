// Exact reads, the retry rule, and the reference-counted locks of a database's data file,
// checked through a probe handle (OFD locks conflict within the process) and across
// processes (fork).
#include "dbengine/locks.h"

#include <gtest/gtest.h>

#include <functional>

#include "data_file_fixture.h"
#include "dbengine/database.h"
#include "dbengine/records.h"
#include "fork_child.h"

namespace tvdb {
namespace {

using fixture::ForkedChild;

// With two fields this comes to 116 + 144 = 260, so record n begins at 260 + 16 * n.
constexpr int kDataStart = 116 + 2 * 72;  // SmallLayout: two fields
constexpr int kRecordSize = 16;

// A file object whose platform unlock of the whole file runs a hook right after it.
class HookedFile : public CipherFile {
 public:
  HookedFile() : CipherFile("", kDataPlainPrefix) {}
  // The hook runs before the caller gets the result back, which puts it exactly between the unlock
  // of the whole file and whatever the caller does next. Unlocks of single bytes don't trigger it.
  int UnlockRange(uint64_t position, uint64_t count) override {
    const int r = CipherFile::UnlockRange(position, count);
    if (count == kWholeFileLength && onWholeUnlock) onWholeUnlock();
    return r;
  }
  std::function<void()> onWholeUnlock;
};

// A file object that answers every lock with a fixed result.
class FixedLockFile : public CipherFile {
 public:
  // The answer applies to locks and unlocks alike, and no platform call is made, so a test sees
  // only how the code above translates that result.
  explicit FixedLockFile(int answer) : CipherFile("", kDataPlainPrefix), answer_(answer) {}
  int LockRange(uint64_t, uint64_t) override {
    ++calls;
    return answer_;
  }
  int UnlockRange(uint64_t, uint64_t) override {
    ++calls;
    return answer_;
  }
  int calls = 0;

 private:
  int answer_;
};

// A file object that counts its lock attempts.
class CountingFile : public CipherFile {
 public:
  CountingFile() : CipherFile("", kDataPlainPrefix) {}
  // Each attempt still goes to the real lock, so the count shows how often the retry loop came
  // round.
  int LockRange(uint64_t position, uint64_t count) override {
    ++attempts;
    return CipherFile::LockRange(position, count);
  }
  int attempts = 0;
};

// LockWaitTime is global. Restoring it in the destructor keeps one test's wait out of the next,
// even when an ASSERT leaves the test early.
struct WaitGuard {
  int32_t saved = LockWaitTime;
  ~WaitGuard() { LockWaitTime = saved; }
};

class LocksTest : public ::testing::Test {
 protected:
  // The probe stays open beside the database under test, so it must deny nothing. Tests that need
  // a stricter share mode close it first.
  void SetUp() override {
    path = dir.File("plan.edb");
    fixture::WriteDataFile(path, fixture::SmallLayout(3));
    ASSERT_EQ(probe.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  }

  // A database set up by hand on the file, without the open.
  void OpenByHand(Database& db, std::unique_ptr<CipherFile> file = nullptr,
                  FileShare share = FileShare::DenyNone) {
    // A test may pass its own file object to watch or steer the lock calls; null gives an ordinary
    // one.
    db.mainFile = file ? std::move(file) : std::make_unique<CipherFile>("", kDataPlainPrefix);
    ASSERT_EQ(OpenWithRetry(*db.mainFile, path, FileAccess::ReadWrite, share), DbOk);
    ASSERT_TRUE(ReadExact(*db.mainFile, db.header.bytes, kHeaderSize));
    db.dataStart = kDataStart;
    // The two descriptors match the two fields of SmallLayout and the value of kDataStart.
    db.descriptors.resize(2);
    // Under these two share modes the lock functions are expected to succeed without touching the
    // file or the list.
    db.noLocking = share == FileShare::DenyRead || share == FileShare::Exclusive;
  }

  // Whether some other handle holds a lock on the byte (or on the whole range, offset -1).
  bool Held(int32_t offset) {
    // For the whole file the probe asks for the full range, so a single foreign byte lock anywhere
    // is enough to make the answer true.
    const uint64_t at = offset == kWholeFile ? 0 : uint64_t(offset);
    const uint64_t n = offset == kWholeFile ? kWholeFileLength : 1;
    const int r = probe.LockRange(at, n);
    // The probe must give its lock back at once, or it would block the next lock the database
    // tries to take.
    if (r == 0) probe.UnlockRange(at, n);
    // Any other result fails the test here instead of passing for "not held".
    EXPECT_TRUE(r == 0 || r == CauseLockViolation) << r;
    return r == CauseLockViolation;
  }

  // Pairs keep the order of the list. The second number counts holds beyond the first, so a byte
  // locked once shows as {300, 0} and one locked twice as {300, 1}.
  static std::vector<std::pair<int32_t, uint32_t>> Entries(const Database& db) {
    std::vector<std::pair<int32_t, uint32_t>> out;
    for (const LockEntry& e : db.lockList) out.push_back({e.offset, e.extraHolds});
    return out;
  }
  using E = std::vector<std::pair<int32_t, uint32_t>>;

  fixture::TempDir dir;
  std::string path;
  EngineFile probe;
};

TEST_F(LocksTest, ReadExact) {
  EngineFile f;
  ASSERT_EQ(f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  uint8_t buf[8];
  // A count of zero or less succeeds without reading, and the position stays at 0, so the
  // four-byte read below starts at the beginning of the file.
  EXPECT_TRUE(ReadExact(f, buf, 0));
  EXPECT_TRUE(ReadExact(f, buf, -1));
  EXPECT_EQ(f.GetPosition(), 0u);
  EXPECT_TRUE(ReadExact(f, buf, 4));
  EXPECT_EQ(std::memcmp(buf, "WEDB", 4), 0);
  uint64_t length = 0;
  f.GetLength(&length);
  // Only three bytes are left for a read of four: a partial read counts as failure.
  f.Seek(length - 3);
  EXPECT_FALSE(ReadExact(f, buf, 4));
  f.Close();
  EXPECT_FALSE(ReadExact(f, buf, 1));
}

TEST(RetryRule, ShouldRetryLock) {
  WaitGuard guard;
  // One tick value serves all rows, so each start is a fixed distance from it. With a wait of
  // 2000, a start 1000 ms back still retries and one 5000 ms back doesn't; a wait of -1 has no
  // limit and 0 allows no retry.
  const uint32_t now = TickCount();
  const struct {
    int cause;
    int32_t wait;
    uint32_t start;
    bool retry;
  } rows[] = {
      {CauseSharingViolation, 0, now, false},
      {CauseLockViolation, 0, now, false},
      {CauseSharingViolation, -1, now - 100000, true},
      {CauseLockViolation, -1, now, true},
      {CauseAccessDenied, -1, now, false},
      {CauseGeneric, 2000, now, false},
      {CauseLockViolation, 2000, now, true},
      {CauseLockViolation, 2000, now - 1000, true},
      {CauseLockViolation, 2000, now - 5000, false},
      // The difference is unsigned: a start "after" now is a very long wait.
      {CauseLockViolation, 2000, now + 5000, false},
  };
  for (const auto& r : rows) {
    // The rule reads the global, not a parameter, so it has to be set before each call.
    LockWaitTime = r.wait;
    EXPECT_EQ(ShouldRetryLock(r.cause, r.start), r.retry) << r.cause << " " << r.wait;
  }
  EXPECT_TRUE(IsSharingOrLockViolation(11));
  EXPECT_TRUE(IsSharingOrLockViolation(12));
  EXPECT_FALSE(IsSharingOrLockViolation(2));
}

TEST(RetryRule, PauseOf20To39Milliseconds) {
  // Several rounds are timed because the length of a pause varies within its range.
  for (int k = 0; k < 8; ++k) {
    const uint32_t start = TickCount();
    RetryPause();
    const uint32_t took = TickCount() - start;
    EXPECT_GE(took, 19u);   // a tick may land just before the boundary
    EXPECT_LT(took, 300u);  // loose: 39 ms plus scheduling
  }
}

TEST_F(LocksTest, ReferenceCounting) {
  Database db;
  OpenByHand(db);
  EXPECT_EQ(LockOffset(db, 300, true), DbOk);
  EXPECT_EQ(LockOffset(db, 300, true), DbOk);
  // The second lock adds no entry; it only raises the extra holds of the first from 0 to 1.
  EXPECT_EQ(Entries(db), (E{{300, 1}}));
  EXPECT_TRUE(Held(300));
  EXPECT_EQ(LockOffset(db, 300, false), DbOk);
  EXPECT_TRUE(Held(300)) << "one hold is left";
  EXPECT_EQ(LockOffset(db, 300, false), DbOk);
  EXPECT_FALSE(Held(300));
  EXPECT_TRUE(db.lockList.empty());
  // With no entry left, a further unlock is an error, for a byte as for the whole file.
  EXPECT_EQ(LockOffset(db, 300, false), DbErrUnlockFailed);
  EXPECT_EQ(LockOffset(db, kWholeFile, false), DbErrUnlockFailed);
}

TEST_F(LocksTest, ByteUnderTheWholeFileTakesNoPlatformLock) {
  Database db;
  OpenByHand(db);
  ASSERT_EQ(LockOffset(db, kWholeFile, true), DbOk);
  EXPECT_TRUE(Held(kWholeFile));
  EXPECT_EQ(LockOffset(db, 300, true), DbOk);
  // The byte is listed although the whole-file lock already covers it, so that its own unlock
  // finds an entry to remove.
  EXPECT_EQ(Entries(db), (E{{-1, 0}, {300, 0}}));
  EXPECT_EQ(LockOffset(db, 300, false), DbOk);
  EXPECT_EQ(Entries(db), (E{{-1, 0}}));
  // A platform unlock of byte 300 would have cut a hole into the whole-file lock.
  EXPECT_TRUE(Held(300));
  EXPECT_EQ(LockOffset(db, kWholeFile, true), DbOk);
  EXPECT_EQ(Entries(db), (E{{-1, 1}}));
  // This takes the extra hold from 1 back to 0. Only the next unlock releases the platform lock.
  EXPECT_EQ(LockOffset(db, kWholeFile, false), DbOk);
  EXPECT_TRUE(Held(0));
  EXPECT_EQ(LockOffset(db, kWholeFile, false), DbOk);
  EXPECT_FALSE(Held(0));
  EXPECT_TRUE(db.lockList.empty());
}

TEST_F(LocksTest, ReleasingTheWholeFileLocksListedBytesAgain) {
  Database db;
  OpenByHand(db);
  ASSERT_EQ(LockOffset(db, 300, true), DbOk);
  ASSERT_EQ(LockOffset(db, 400, true), DbOk);
  ASSERT_EQ(LockOffset(db, 400, true), DbOk);
  ASSERT_EQ(LockOffset(db, kWholeFile, true), DbOk);
  // Taking the whole file leaves the byte entries and their counts alone, since they are needed
  // again when it is released.
  EXPECT_EQ(Entries(db), (E{{300, 0}, {400, 1}, {-1, 0}}));
  EXPECT_TRUE(Held(0));
  EXPECT_TRUE(Held(1000));
  ASSERT_EQ(LockOffset(db, 500, true), DbOk);  // counted only
  // Unlocking the full range also drops the platform locks on 300 and 400, so each listed byte
  // must be locked anew. Byte 500 gets its first platform lock here.
  ASSERT_EQ(LockOffset(db, kWholeFile, false), DbOk);
  EXPECT_EQ(Entries(db), (E{{300, 0}, {400, 1}, {500, 0}}));
  EXPECT_TRUE(Held(300));
  EXPECT_TRUE(Held(400));
  EXPECT_TRUE(Held(500));
  // Bytes outside the list must be free again; otherwise the whole-file lock would have survived
  // its release.
  EXPECT_FALSE(Held(0));
  EXPECT_FALSE(Held(1000));
}

TEST_F(LocksTest, ByteTakenByAnotherInTheMeantimeLeavesTheList) {
  Database db;
  auto file = std::make_unique<HookedFile>();
  HookedFile* hooked = file.get();
  OpenByHand(db, std::move(file));
  ASSERT_EQ(LockOffset(db, 300, true), DbOk);
  ASSERT_EQ(LockOffset(db, 400, true), DbOk);
  ASSERT_EQ(LockOffset(db, kWholeFile, true), DbOk);
  EngineFile other;
  ASSERT_EQ(other.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  // Another handle takes byte 400 in the gap after the whole file is unlocked and before the
  // listed bytes are locked again.
  hooked->onWholeUnlock = [&] { EXPECT_EQ(other.LockRange(400, 1), 0); };
  // The release itself succeeds. Byte 400 loses its entry, because a listed byte that isn't locked
  // would make later calls believe in a hold that doesn't exist.
  EXPECT_EQ(LockOffset(db, kWholeFile, false), DbOk);
  EXPECT_EQ(Entries(db), (E{{300, 0}}));
  EXPECT_TRUE(Held(300));
}

TEST_F(LocksTest, FailedWholeFileLockKeepsTheBytes) {
  // The child holds byte 900, which lies inside the whole-file range but is none of the bytes the
  // database locks.
  ForkedChild child([&](const ForkedChild::Ready& ready) {
    EngineFile f;
    int r = f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone);
    if (r == 0) r = f.LockRange(900, 1);
    ready(r);
  });
  ASSERT_EQ(child.status(), 0);
  Database db;
  OpenByHand(db);
  ASSERT_EQ(LockOffset(db, 300, true), DbOk);
  ASSERT_EQ(LockOffset(db, 310, true), DbOk);
  // The conflict on one byte refuses the whole range. The list gets no whole-file entry, and the
  // two earlier locks must still stand on the platform.
  EXPECT_EQ(LockOffset(db, kWholeFile, true), DbErrLockViolation);
  EXPECT_EQ(Entries(db), (E{{300, 0}, {310, 0}}));
  EXPECT_TRUE(Held(300));
  EXPECT_TRUE(Held(310));
  // A byte nobody locked stays free, so the failed attempt left no partial lock behind.
  EXPECT_FALSE(Held(320));
  EXPECT_EQ(LockOffset(db, 900, true), DbErrLockViolation);
  EXPECT_EQ(Entries(db), (E{{300, 0}, {310, 0}}));
}

TEST_F(LocksTest, NoLockingDatabaseTakesNothing) {
  for (FileShare share : {FileShare::DenyRead, FileShare::Exclusive}) {
    // These share modes can't be granted while the probe has the file open. It is opened again at
    // the end of each round, after the database has closed.
    probe.Close();
    Database db;
    OpenByHand(db, nullptr, share);
    EXPECT_EQ(LockOffset(db, 300, false), DbOk) << "even a byte never locked";
    EXPECT_EQ(LockOffset(db, 300, true), DbOk);
    EXPECT_EQ(LockOffset(db, kWholeFile, true), DbOk);
    EXPECT_EQ(LockRecord(db, 1, true), DbOk);
    EXPECT_TRUE(db.lockList.empty());
    EXPECT_EQ(ReleaseAllLocks(db), DbOk);
    db.CloseFiles();
    ASSERT_EQ(probe.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  }
}

TEST_F(LocksTest, LockRecordAndNotOpen) {
  Database db;
  // Before the open, even a valid record number gives DbErrNotOpen.
  EXPECT_EQ(LockRecord(db, 0, true), DbErrNotOpen);
  EXPECT_EQ(LockOffset(db, 300, true), DbErrNotOpen);
  EXPECT_EQ(ReleaseAllLocks(db), DbErrNotOpen);
  OpenByHand(db);
  // A negative record number is refused with the error of the requested direction: lock or unlock.
  EXPECT_EQ(LockRecord(db, -1, true), DbErrLockFailed);
  EXPECT_EQ(LockRecord(db, -1, false), DbErrUnlockFailed);
  EXPECT_EQ(LockRecord(db, 2, true), DbOk);
  // Record 2 begins at 260 + 2 * 16 = 292. Only that first byte is locked, so 293 stays free.
  EXPECT_TRUE(Held(kDataStart + 2 * kRecordSize));
  EXPECT_FALSE(Held(kDataStart + 2 * kRecordSize + 1));
  EXPECT_EQ(Entries(db), (E{{kDataStart + 2 * kRecordSize, 0}}));
  EXPECT_EQ(LockRecord(db, 2, false), DbOk);
  EXPECT_FALSE(Held(kDataStart + 2 * kRecordSize));
  EXPECT_EQ(LockRecord(db, 2, false), DbErrUnlockFailed);
}

TEST_F(LocksTest, ReleaseAllLocks) {
  Database db;
  OpenByHand(db);
  EXPECT_EQ(ReleaseAllLocks(db), DbOk);
  LockOffset(db, 300, true);
  LockOffset(db, 300, true);
  LockOffset(db, 400, true);
  // One call drops byte 300 together with its extra hold; there is no need to match each lock with
  // an unlock.
  EXPECT_EQ(ReleaseAllLocks(db), DbOk);
  EXPECT_TRUE(db.lockList.empty());
  EXPECT_FALSE(Held(300));
  EXPECT_FALSE(Held(400));
  LockOffset(db, 300, true);
  LockOffset(db, kWholeFile, true);
  LockOffset(db, 500, true);
  EXPECT_EQ(ReleaseAllLocks(db), DbOk);
  EXPECT_TRUE(db.lockList.empty());
  // Probing the full range shows that no byte is left locked, including those listed before and
  // after the whole-file lock.
  EXPECT_FALSE(Held(kWholeFile));
}

TEST_F(LocksTest, FileThatCannotLockMakesEveryLockSucceed) {
  FixedLockFile f(kLockingNotSupported);
  ASSERT_EQ(f.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  EXPECT_EQ(LockByte(f, 16, true), DbOk);
  EXPECT_EQ(LockByte(f, 16, false), DbOk);
  EXPECT_EQ(LockByte(f, kWholeFile, true), DbOk);
  EXPECT_EQ(LockByte(f, kWholeFile, false), DbOk);
  Database db;
  OpenByHand(db, std::make_unique<FixedLockFile>(kLockingNotSupported));
  EXPECT_EQ(LockOffset(db, 300, true), DbOk);
  EXPECT_EQ(LockOffset(db, kWholeFile, true), DbOk);
  // Locking byte 300 again after this release also counts as success, which is why its entry
  // survives.
  EXPECT_EQ(LockOffset(db, kWholeFile, false), DbOk);
  EXPECT_EQ(Entries(db), (E{{300, 0}}));
  EXPECT_EQ(LockRecord(db, 0, true), DbOk);
  EXPECT_EQ(ReleaseAllLocks(db), DbOk);
}

TEST_F(LocksTest, FailureOutsideTheFileSystem) {
  FixedLockFile f(kNotAFileFailure);
  ASSERT_EQ(f.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  // A failure without a file cause gets the general error of the direction, while a hard I/O cause
  // below keeps its own code.
  EXPECT_EQ(LockByte(f, 16, true), DbErrLockFailed);
  EXPECT_EQ(LockByte(f, 16, false), DbErrUnlockFailed);
  FixedLockFile io(CauseHardIo);
  ASSERT_EQ(io.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  EXPECT_EQ(LockByte(io, 16, true), DbErrHardIo);
  WaitGuard guard;
  // With an endless wait, an unlock that went through the retry rule would never return. The
  // single call counted below shows that it doesn't.
  LockWaitTime = -1;
  FixedLockFile conflict(CauseLockViolation);
  ASSERT_EQ(conflict.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  EXPECT_EQ(LockByte(conflict, 16, false), DbErrLockViolation) << "an unlock is never retried";
  EXPECT_EQ(conflict.calls, 1);
}

// A lock conflict with another process: -13 at once with LockWaitTime 0, and only after about
// 2000 ms of pauses when ReadRecordCount raises the wait for the record count's byte.
TEST_F(LocksTest, RecordCountLockWaitsAboutTwoSeconds) {
  ForkedChild child([&](const ForkedChild::Ready& ready) {
    EngineFile f;
    int r = f.Open(path, FileAccess::ReadWrite, FileShare::DenyNone);
    if (r == 0) r = f.LockRange(kRecordCountOffset, 1);
    ready(r);
  });
  // Waiting for the status makes sure the child already holds the byte before the parent tries for
  // it.
  ASSERT_EQ(child.status(), 0);
  Database db;
  auto file = std::make_unique<CountingFile>();
  CountingFile* counting = file.get();
  OpenByHand(db, std::move(file));
  WaitGuard guard;
  LockWaitTime = 0;
  uint32_t start = TickCount();
  EXPECT_EQ(LockOffset(db, kRecordCountOffset, true), DbErrLockViolation);
  EXPECT_LT(TickCount() - start, 1000u) << "no retry with LockWaitTime 0";
  EXPECT_EQ(counting->attempts, 1);
  // The count starts afresh, so that it covers only the attempts made by ReadRecordCount.
  counting->attempts = 0;

  start = TickCount();
  // Starting from -1 shows that a failed read sets the count to 0 rather than leaving it
  // untouched.
  int32_t count = -1;
  const DbErrorCode r = ReadRecordCount(db, &count);
  const uint32_t took = TickCount() - start;
  EXPECT_EQ(r, DbErrLockViolation);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(LockWaitTime, 0) << "the raised wait holds only while the count is read";
  EXPECT_GE(took, 1900u);
  EXPECT_LT(took, 10000u);
  // Pauses of 20 to 39 ms over about 2000 ms: some 50 to 100 attempts (loosely).
  EXPECT_GE(counting->attempts, 40);
  // Pauses of 39 ms give about 51 attempts in 2000 ms and pauses of 20 ms about 100; the limits
  // leave some room on both sides.
  EXPECT_LE(counting->attempts, 110);
  EXPECT_TRUE(db.lockList.empty());
  // Once the child lets go of the byte, the same call succeeds and finds the three records written
  // by SetUp.
  child.Release();
  EXPECT_EQ(ReadRecordCount(db, &count), DbOk);
  EXPECT_EQ(count, 3);
}

TEST_F(LocksTest, OpenRefusedByAnExclusiveOpener) {
  // The probe would otherwise stand in the way of the child's exclusive open.
  probe.Close();
  {
    ForkedChild child([&](const ForkedChild::Ready& ready) {
      EngineFile f;
      ready(f.Open(path, FileAccess::ReadOnly, FileShare::Exclusive));
    });
    ASSERT_EQ(child.status(), 0);
    WaitGuard guard;
    LockWaitTime = 0;
    CipherFile f("", kDataPlainPrefix);
    const uint32_t start = TickCount();
    EXPECT_EQ(OpenWithRetry(f, path, FileAccess::ReadWrite, FileShare::DenyNone),
              DbErrSharingViolation);
    EXPECT_LT(TickCount() - start, 1000u);
    // A refused open must leave the file object closed.
    EXPECT_FALSE(f.IsOpen());
  }
  {
    // A waiting open gets in once the other opener has gone.
    ForkedChild child(
        [&](const ForkedChild::Ready& ready) {
          EngineFile f;
          ready(f.Open(path, FileAccess::ReadWrite, FileShare::Exclusive));
          // The child reports first and sleeps afterwards, so the parent begins its open while the
          // exclusive one is still in force.
          SleepMilliseconds(150);
        },
        false);
    ASSERT_EQ(child.status(), 0);
    WaitGuard guard;
    // The limit is far above the child's 150 ms, so a slow machine doesn't make the open give up
    // early.
    LockWaitTime = 5000;
    CipherFile f("", kDataPlainPrefix);
    EXPECT_EQ(OpenWithRetry(f, path, FileAccess::ReadWrite, FileShare::DenyNone), DbOk);
  }
}

TEST_F(LocksTest, CloseFilesGivesEverythingBack) {
  Database db;
  OpenByHand(db);
  // These fields are normally left empty by OpenByHand. They get values here so that the checks
  // after the close can see them being reset.
  db.fullPath = path;
  db.defaultAlias = "plan";
  db.alias = "p";
  db.currentRecord = 2;
  LockOffset(db, 300, true);
  LockOffset(db, kWholeFile, true);
  db.CloseFiles();
  EXPECT_FALSE(db.IsOpen());
  // Both the byte and the whole-file lock must be gone, as the probe can take the full range.
  EXPECT_FALSE(Held(kWholeFile));
  EXPECT_TRUE(db.lockList.empty());
  EXPECT_EQ(db.fullPath, "");
  EXPECT_EQ(db.defaultAlias, "");
  EXPECT_EQ(db.alias, "");
  EXPECT_EQ(db.dataStart, 0);
  EXPECT_EQ(db.FieldCount(), 0);
  EXPECT_EQ(db.currentRecord, 0);
  EXPECT_EQ(db.header.RecordCount(), 3) << "the header copy keeps its last contents";
  EXPECT_EQ(LockRecord(db, 0, true), DbErrNotOpen);
  db.CloseFiles();  // twice is harmless
  {
    // No explicit close here: leaving the scope has to release the byte.
    Database scoped;
    OpenByHand(scoped);
    LockOffset(scoped, 300, true);
  }
  EXPECT_FALSE(Held(300)) << "the destructor closes";
}

}  // namespace
}  // namespace tvdb
