// The engine's file object: open without creating, reads and writes, share modes and
// byte-range locks, within one process and across processes (fork).
#include "dbengine/engine_file.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "data_file_fixture.h"
#include "dbengine/errors.h"
#include "fork_child.h"

namespace tvdb {
namespace {

using fixture::Bytes;
using fixture::ForkedChild;
using fixture::TempDir;

const FileAccess kAccesses[] = {FileAccess::ReadOnly, FileAccess::ReadWrite};
const FileShare kShares[] = {FileShare::DenyNone, FileShare::DenyRead, FileShare::DenyWrite,
                             FileShare::Exclusive};

bool DeniesRead(FileShare s) {
  return s == FileShare::DenyRead || s == FileShare::Exclusive;
}
bool DeniesWrite(FileShare s) {
  return s == FileShare::DenyWrite || s == FileShare::Exclusive;
}

// The platform's usual meaning: every open reads; read-write also writes.
bool SecondOpenAllowed(FileAccess a1, FileShare s1, FileAccess a2, FileShare s2) {
  const bool w1 = a1 == FileAccess::ReadWrite, w2 = a2 == FileAccess::ReadWrite;
  // Each share mode is tested against the access of the other open. Read-write with DenyNone, then
  // read-only with DenyWrite, gives w1 true and DeniesWrite(s2) true, so the second open is
  // refused although it only reads. As every open reads, DenyRead shuts out a second open just as
  // Exclusive does.
  return !DeniesRead(s1) && !(w2 && DeniesWrite(s1)) && !DeniesRead(s2) && !(w1 && DeniesWrite(s2));
}

// Gives each test its own directory with a ten-byte file in which the digit at an offset is that
// offset, so the bytes a read returns also show where it started.
class EngineFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("data.bin");
    fixture::WriteBytes(path, Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  }
  TempDir dir;
  std::string path;
};

TEST_F(EngineFileTest, OpenNeverCreates) {
  EngineFile f;
  for (FileAccess a : kAccesses) {
    EXPECT_EQ(f.Open(dir.File("missing.edb"), a, FileShare::DenyNone), CauseFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.edb")));
  }
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Open("", FileAccess::ReadOnly, FileShare::DenyNone), CauseFileNotFound);
  EXPECT_EQ(f.Open(path + "/below", FileAccess::ReadOnly, FileShare::DenyNone), CauseBadPath);
  // POSIX open() accepts a directory for reading and refuses it only for writing, so the read-only
  // case needs a refusal of its own to give the same answer.
  EXPECT_EQ(f.Open(dir.path, FileAccess::ReadOnly, FileShare::DenyNone), CauseAccessDenied);
  EXPECT_EQ(f.Open(dir.path, FileAccess::ReadWrite, FileShare::DenyNone), CauseAccessDenied);
}

TEST_F(EngineFileTest, ReadWriteSeekLength) {
  EngineFile f;
  ASSERT_EQ(f.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  char buf[16] = {};
  int got = -1;
  EXPECT_EQ(f.Read(buf, 4, &got), 0);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(f.GetPosition(), 4u);
  EXPECT_EQ(f.Seek(8), 0);
  // Two bytes remain from offset 8, so asking for ten succeeds with got 2 and position 10. The
  // next read starts at the end and succeeds too, with got 0: the count, not the result, tells the
  // end of the file.
  EXPECT_EQ(f.Read(buf, 10, &got), 0);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(f.GetPosition(), 10u);
  EXPECT_EQ(f.Read(buf, 10, &got), 0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(f.Seek(12), 0);
  EXPECT_EQ(f.Write("ab", 2), 0);
  EXPECT_EQ(f.GetPosition(), 14u);
  uint64_t length = 0;
  EXPECT_EQ(f.GetLength(&length), 0);
  EXPECT_EQ(length, 14u);
  EXPECT_EQ(f.SetLength(5), 0);
  EXPECT_EQ(f.GetLength(&length), 0);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(f.Write("", 0), 0);
  f.Close();
  EXPECT_EQ(fixture::ReadBytes(path), (Bytes{'0', '1', '2', '3', '4'}));
  EXPECT_EQ(f.Read(buf, 1, &got), CauseInvalidFile);
  EXPECT_EQ(f.Write("x", 1), CauseInvalidFile);
  EXPECT_EQ(f.Seek(0), CauseInvalidFile);
  EXPECT_EQ(f.GetLength(&length), CauseInvalidFile);
  EXPECT_EQ(f.LockRange(0, 1), CauseInvalidFile);
  EXPECT_EQ(f.GetFilePath(), "");
}

TEST_F(EngineFileTest, ReadOnlyAccessRefusesWrites) {
  EngineFile f;
  ASSERT_EQ(f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  EXPECT_EQ(f.Write("x", 1), CauseAccessDenied);
  EXPECT_EQ(f.SetLength(1), CauseAccessDenied);
  EXPECT_EQ(f.LockRange(0, 1), 0);  // a read-only open still locks exclusively
  f.Close();
  EXPECT_EQ(fixture::ReadBytes(path).size(), 10u);
}

// 0 when every check passed, else the number of the first failed check.
int CheckFileWithoutWritePermission(const std::string& path) {
  // Failures come back as numbers because this also runs in a forked child, where a failed gtest
  // expectation would not reach the parent's results.
  EngineFile ro, rw;
  if (rw.Open(path, FileAccess::ReadWrite, FileShare::DenyNone) != CauseAccessDenied) return 1;
  if (ro.Open(path, FileAccess::ReadOnly, FileShare::DenyNone) != 0) return 2;
  char c = 0;
  int got = 0;
  if (ro.Read(&c, 1, &got) != 0 || c != '0') return 3;
  if (ro.LockRange(0, 1) != 0) return 4;
  if (ro.Write("x", 1) != CauseAccessDenied) return 5;
  EngineFile other;
  if (other.Open(path, FileAccess::ReadOnly, FileShare::DenyNone) != 0) return 6;
  if (other.LockRange(1, 1) != 0) return 7;
  return 0;
}

// A file that this user may not write opens read-only all the same (O_RDONLY, shared locks),
// and its locks still exclude the exclusive lock of a writer.
TEST_F(EngineFileTest, FileWithoutWritePermission) {
  chmod(path.c_str(), 0444);
  if (geteuid() != 0) {
    EXPECT_EQ(CheckFileWithoutWritePermission(path), 0);
  } else {
    // root ignores permissions: the checks run in a child that has become "nobody".
    chmod(dir.path.c_str(), 0755);
    ForkedChild child([&](const ForkedChild::Ready& ready) {
      // The group has to change first: once setuid has given up root, setgid would be refused.
      if (setgid(65534) != 0 || setuid(65534) != 0)
        ready(-1);
      else
        ready(CheckFileWithoutWritePermission(path));
    });
    EXPECT_EQ(child.status(), 0);
  }
  // A reader without write permission holds a shared lock: a writer's lock conflicts.
  ForkedChild reader([&](const ForkedChild::Ready& ready) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) ready(-1);
    EngineFile f;
    int r = f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone);
    if (r == 0) r = f.LockRange(0, 1);
    ready(r);
  });
  ASSERT_EQ(reader.status(), 0);
  // The writer needs the permission back before it opens. The reader's descriptor is already open,
  // so the new mode does not touch its lock on byte 0.
  chmod(path.c_str(), 0644);
  EngineFile writer;
  ASSERT_EQ(writer.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  EXPECT_EQ(writer.LockRange(0, 1), CauseLockViolation);
  EXPECT_EQ(writer.LockRange(1, 1), 0);
}

TEST_F(EngineFileTest, FullPath) {
  EngineFile f;
  ASSERT_EQ(f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  EXPECT_EQ(f.GetFilePath(), path);
  f.Close();
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  // The fixture makes no directory x, so the system itself would fail on this path. It opens only
  // if "x/.." is resolved in the text first, which also yields the full path expected below.
  EXPECT_EQ(f.Open("./x/../data.bin", FileAccess::ReadOnly, FileShare::DenyNone), 0);
  EXPECT_EQ(f.GetFilePath(), path);
  std::filesystem::current_path(old);
}

TEST_F(EngineFileTest, ShareModesWithinOneProcess) {
  for (FileAccess a1 : kAccesses)
    for (FileShare s1 : kShares)
      for (FileAccess a2 : kAccesses)
        for (FileShare s2 : kShares) {
          EngineFile first, second;
          ASSERT_EQ(first.Open(path, a1, s1), 0);
          const int expected = SecondOpenAllowed(a1, s1, a2, s2) ? 0 : CauseSharingViolation;
          EXPECT_EQ(second.Open(path, a2, s2), expected)
              << int(a1) << int(s1) << " then " << int(a2) << int(s2);
          EXPECT_EQ(second.IsOpen(), expected == 0);
          first.Close();
          second.Close();
          // Both handles are closed by now, so each of the 64 combinations must open here,
          // including those refused a moment ago.
          EXPECT_EQ(second.Open(path, a2, s2), 0) << "the refusal ends with the first open";
        }
}

TEST_F(EngineFileTest, ShareModesAcrossProcesses) {
  {
    ForkedChild child([&](const ForkedChild::Ready& ready) {
      // f is local to the child's body, so the test relies on the child staying inside it until
      // Release(); otherwise the file would be closed before the parent tries it.
      EngineFile f;
      ready(f.Open(path, FileAccess::ReadWrite, FileShare::Exclusive));
    });
    ASSERT_EQ(child.status(), 0);
    EngineFile f;
    for (FileAccess a : kAccesses)
      for (FileShare s : kShares) EXPECT_EQ(f.Open(path, a, s), CauseSharingViolation);
    EXPECT_EQ(FileErrorToDbError(f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone)),
              DbErrSharingViolation);
    child.Release();
    // Exclusive tolerates no other open, so this succeeds only if the child's open has ended when
    // Release() returns and the refused attempts above left nothing behind.
    EXPECT_EQ(f.Open(path, FileAccess::ReadWrite, FileShare::Exclusive), 0);
  }
  {
    ForkedChild child([&](const ForkedChild::Ready& ready) {
      EngineFile f;
      ready(f.Open(path, FileAccess::ReadOnly, FileShare::DenyWrite));
    });
    ASSERT_EQ(child.status(), 0);
    EngineFile r, w;
    EXPECT_EQ(r.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
    EXPECT_EQ(w.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), CauseSharingViolation);
  }
  {
    // The parent holds the file open read-write; the child may not deny writing.
    EngineFile w;
    ASSERT_EQ(w.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
    ForkedChild child([&](const ForkedChild::Ready& ready) {
      EngineFile f;
      ready(f.Open(path, FileAccess::ReadOnly, FileShare::DenyWrite));
    });
    EXPECT_EQ(child.status(), CauseSharingViolation);
  }
}

// 0 when read-only openers without write permission meet each other's share modes as the
// platform's usual meaning says, else 1 + the number of the first pair that did not.
int ShareModesWithoutWritePermission(const std::string& path) {
  int pair = 0;
  for (FileShare s1 : kShares)
    for (FileShare s2 : kShares) {
      // Counting before the checks keeps 0 free for success. The numbers follow the order of
      // kShares with s2 running fastest: 7 is DenyRead, then DenyWrite.
      ++pair;
      EngineFile first, second;
      if (first.Open(path, FileAccess::ReadOnly, s1) != 0) return pair;
      // Neither side writes, so only DeniesRead matters: of the 16 pairs, the four made of
      // DenyNone and DenyWrite are allowed and the rest are refused.
      const bool allowed = SecondOpenAllowed(FileAccess::ReadOnly, s1, FileAccess::ReadOnly, s2);
      if (second.Open(path, FileAccess::ReadOnly, s2) != (allowed ? 0 : CauseSharingViolation))
        return pair;
    }
  return 0;
}

TEST_F(EngineFileTest, ShareModesWithoutWritePermission) {
  chmod(path.c_str(), 0444);
  chmod(dir.path.c_str(), 0755);
  ForkedChild child([&](const ForkedChild::Ready& ready) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return ready(-1);
    ready(ShareModesWithoutWritePermission(path));
  });
  EXPECT_EQ(child.status(), 0);
  chmod(path.c_str(), 0644);
}

// Openers without write permission share the gate (their descriptors are read-only), so their
// test and take are not one step: racing exclusive opens of such openers must still never hold
// the file at the same time.
TEST_F(EngineFileTest, ReadOnlyDescriptorsRacingNeverShareAnExclusiveOpen) {
  chmod(path.c_str(), 0444);
  chmod(dir.path.c_str(), 0755);
  // Has to live in the shared mapping, built before the fork, because ordinary variables would be
  // copied into each child. inside is the number of racers holding the file now, together counts
  // entries that found another holder, and admitted counts successful opens.
  struct Counts {
    std::atomic<int> inside{0}, together{0}, admitted{0};
  };
  void* memory =
      mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  Counts* counts = new (memory) Counts;
  std::vector<std::unique_ptr<ForkedChild>> racers;
  for (int k = 0; k < 8; ++k)
    racers.push_back(std::make_unique<ForkedChild>(
        [&](const ForkedChild::Ready& ready) {
          if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return ready(-1);
          ready(0);
          for (int attempt = 0; attempt < 3000; ++attempt) {
            EngineFile f;
            if (f.Open(path, FileAccess::ReadOnly, FileShare::Exclusive) != 0) continue;
            if (++counts->inside > 1) ++counts->together;
            ++counts->admitted;
            // Must come before f closes at the end of the iteration. If the file were closed
            // first, another racer could open it and raise inside from 1 to 2, and together would
            // count an overlap that never happened.
            --counts->inside;
          }
        },
        false));
  for (auto& racer : racers) ASSERT_EQ(racer->status(), 0);
  for (auto& racer : racers) racer->Release();
  EXPECT_EQ(counts->together.load(), 0);
  // Without this the test would also pass if every open were refused.
  EXPECT_GT(counts->admitted.load(), 0);
  munmap(memory, sizeof(Counts));
  chmod(path.c_str(), 0644);
}

TEST_F(EngineFileTest, LocksConflictBetweenHandlesOfOneProcess) {
  EngineFile a, b;
  ASSERT_EQ(a.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  ASSERT_EQ(b.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  EXPECT_EQ(a.LockRange(16, 1), 0);
  // Classic POSIX record locks belong to the process and would let b in here; the engine's locks
  // have to belong to the handle.
  EXPECT_EQ(b.LockRange(16, 1), CauseLockViolation);
  EXPECT_EQ(b.LockRange(17, 1), 0);
  // The arguments are offset and length, so this asks for bytes 0 to 0x7FFFFFFE and meets a's lock
  // on byte 16. It is granted below once byte 16 is free, and then even its last byte, 0x7FFFFFFE,
  // is refused to a.
  EXPECT_EQ(b.LockRange(0, 0x7FFFFFFF), CauseLockViolation);
  EXPECT_EQ(a.UnlockRange(16, 1), 0);
  EXPECT_EQ(b.UnlockRange(17, 1), 0);
  EXPECT_EQ(b.LockRange(0, 0x7FFFFFFF), 0);
  EXPECT_EQ(a.LockRange(0x7FFFFFFE, 1), CauseLockViolation);
  // The share bytes lie far beyond the whole-file range: opens still work.
  EngineFile c;
  EXPECT_EQ(c.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  // Closing one handle gives back its locks and no other handle's.
  EXPECT_EQ(a.LockRange(0x80000000ull, 1), 0);
  // With classic POSIX locks, closing one descriptor drops all the locks the process has on that
  // file. Here b's range must become free while a keeps byte 0x80000000, which lies outside that
  // range.
  b.Close();
  EXPECT_EQ(c.LockRange(0, 1), 0);
  EXPECT_EQ(c.LockRange(0x80000000ull, 1), CauseLockViolation);
}

TEST_F(EngineFileTest, LocksConflictAcrossProcesses) {
  ForkedChild child([&](const ForkedChild::Ready& ready) {
    EngineFile f;
    int r = f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone);
    if (r == 0) r = f.LockRange(100, 1);
    ready(r);
  });
  ASSERT_EQ(child.status(), 0);
  EngineFile f;
  ASSERT_EQ(f.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  // Byte 100 lies past the end of the ten-byte file: a lock needs no data under it, and the
  // child's read-only open is enough to keep a read-write handle out.
  EXPECT_EQ(f.LockRange(100, 1), CauseLockViolation);
  EXPECT_EQ(f.LockRange(0, 0x7FFFFFFF), CauseLockViolation);
  EXPECT_EQ(f.LockRange(101, 1), 0);
  child.Release();
  EXPECT_EQ(f.LockRange(100, 1), 0);
}

TEST(EngineFileErrno, CausesFromErrno) {
  const struct {
    int error, cause;
  } rows[] = {{0, 0},
              {ENOENT, 2},
              {ENOTDIR, 3},
              {ENAMETOOLONG, 3},
              {EMFILE, 4},
              {EACCES, 5},
              {EPERM, 5},
              {EBADF, 6},
              {EIO, 10},
              {EAGAIN, 12},
              {ENOSPC, 13},
              {EXDEV, 1},
              {ENOMEM, kNotAFileFailure}};
  for (const auto& r : rows) EXPECT_EQ(FileCauseFromErrno(r.error), r.cause) << r.error;
}

TEST(EngineClock, TickCountAndSleep) {
  const uint32_t start = TickCount();
  SleepMilliseconds(30);
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x0000000E it
  // gives 30. The bounds below leave one tick for rounding and plenty of room for a busy machine.
  const uint32_t passed = TickCount() - start;
  EXPECT_GE(passed, 29u);
  EXPECT_LT(passed, 5000u);
}

}  // namespace
}  // namespace tvdb
