// The engine's file object on Linux.
//
// Byte-range locks are open-file-description locks (F_OFD_SETLK): they belong to the open
// file, not to the process, so two EngineFiles of one process conflict exactly as two
// processes do, and closing one file never drops the locks of another. A conflict fails at
// once (no F_OFD_SETLKW) with cause 12; the engine's retry rule decides about waiting.
//
// Share modes: Linux has none, so every opener takes agreed OFD locks on bytes far beyond
// anything the engine locks (its whole-file range ends at 0x7FFFFFFF; these lie at 2^62):
//   gate         2^62      exclusive, held only while an open tests and takes its share bytes
//   access read  2^62 + 1  shared, held by every opener (every open reads)
//   access write 2^62 + 2  shared, held by read-write openers
//   deny read    2^62 + 3  shared, held by DenyRead and Exclusive openers
//   deny write   2^62 + 4  shared, held by DenyWrite and Exclusive openers
// Under the gate an open asks (F_OFD_GETLK) whether another opener holds a byte that
// excludes it: "deny read" when it reads, "deny write" when it writes, "access read" when it
// denies reading, "access write" when it denies writing. Any of these refuses the open with
// cause 11; otherwise it takes its own shared bytes and lets the gate go, so test and take
// are one step for every other opener. The locks go with the descriptor when it is closed
// (or when a process ends), and descriptors are close-on-exec, so a started program keeps
// none of them.
//
// Exclusive OFD locks need a descriptor open for writing, so the file is opened O_RDWR even
// for read-only access (Write and SetLength then answer cause 5). Only when that is refused
// (no write permission, read-only file system) is a read-only file opened O_RDONLY; such a
// file takes shared locks instead, which still exclude every writer's lock, and its gate is
// shared as well. Two such openers can therefore be under the gate at once, so they take
// their bytes first and test afterwards: of two that overlap, the later tester sees the
// earlier one's bytes, and both may be refused but never both admitted. A refused opener
// gives its bytes back before it lets the gate go.
//
// A file system without locks (fcntl answering ENOLCK, EINVAL or EOPNOTSUPP) opens without
// share enforcement, and LockRange / UnlockRange answer kLockingNotSupported.
#include "dbengine/engine_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

#include "dbengine/errors.h"
#include "dbengine/full_path.h"
#include "platform/native_path.h"

namespace tvdb {
namespace {

constexpr off_t kShareBase = off_t{1} << 62;
constexpr off_t kGateByte = kShareBase;
constexpr off_t kAccessReadByte = kShareBase + 1;
constexpr off_t kAccessWriteByte = kShareBase + 2;
constexpr off_t kDenyReadByte = kShareBase + 3;
constexpr off_t kDenyWriteByte = kShareBase + 4;

// 0 or the errno of the failed request.
int OfdLock(int fd, short type, off_t start, off_t length, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Whether another open file holds a lock on the byte (any lock conflicts with a write lock).
bool OthersHold(int fd, off_t byte) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

bool NoLockSupport(int error) {
  return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP;
}

// Tests and takes the share bytes of an opener; 0, cause 11, or another cause.
int TakeShareBytes(int fd, bool writableFd, FileAccess access, FileShare share) {
  const int gate = OfdLock(fd, writableFd ? F_WRLCK : F_RDLCK, kGateByte, 1, true);
  if (gate != 0) return NoLockSupport(gate) ? 0 : FileCauseFromErrno(gate);
  const bool writes = access == FileAccess::ReadWrite;
  const bool deniesRead = share == FileShare::DenyRead || share == FileShare::Exclusive;
  const bool deniesWrite = share == FileShare::DenyWrite || share == FileShare::Exclusive;
  auto refused = [&] {
    return OthersHold(fd, kDenyReadByte) || (writes && OthersHold(fd, kDenyWriteByte)) ||
           (deniesRead && OthersHold(fd, kAccessReadByte)) ||
           (deniesWrite && OthersHold(fd, kAccessWriteByte));
  };
  auto take = [&] {
    std::vector<off_t> bytes{kAccessReadByte};
    if (writes) bytes.push_back(kAccessWriteByte);
    if (deniesRead) bytes.push_back(kDenyReadByte);
    if (deniesWrite) bytes.push_back(kDenyWriteByte);
    for (off_t b : bytes) {
      const int e = OfdLock(fd, F_RDLCK, b, 1, false);
      if (e != 0) return e == EAGAIN || e == EACCES ? CauseSharingViolation : FileCauseFromErrno(e);
    }
    return 0;
  };
  int result = 0;
  if (writableFd) {
    result = refused() ? CauseSharingViolation : take();
  } else {
    // A shared gate: take first, then test (see the top of this file).
    result = take();
    if (result == 0 && refused()) result = CauseSharingViolation;
  }
  if (result != 0)
    OfdLock(fd, F_UNLCK, kAccessReadByte, kDenyWriteByte - kAccessReadByte + 1, false);
  OfdLock(fd, F_UNLCK, kGateByte, 1, false);
  return result;
}

}  // namespace

int FileCauseFromErrno(int error) {
  switch (error) {
    case 0:
      return CauseNone;
    case ENOENT:
      return CauseFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return CauseBadPath;
    case EMFILE:
    case ENFILE:
      return CauseTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return CauseAccessDenied;
    case EBADF:
      return CauseInvalidFile;
    case ESPIPE:
    case EOVERFLOW:
      return CauseBadSeek;
    case EIO:
      return CauseHardIo;
    case EAGAIN:
      return CauseLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return CauseDiskFull;
    case ENOMEM:
      return kNotAFileFailure;
    default:
      return CauseGeneric;
  }
}

FileFaultHook fileFaultHook = nullptr;

namespace {
int InjectedFault(FileOperation operation) {
  return fileFaultHook != nullptr ? fileFaultHook(operation) : 0;
}
}  // namespace

void SetFileFaultHook(FileFaultHook hook) {
  fileFaultHook = hook;
}

EngineFile::~EngineFile() {
  Close();
}

int EngineFile::Open(const std::string& path, FileAccess access, FileShare share) {
  Close();
  if (path.empty()) return CauseFileNotFound;
  const std::string absolute = AbsolutePathText(path);
  const std::string native = tvplat::NativePath(absolute);
  bool writableFd = true;
  int fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    if (access == FileAccess::ReadOnly &&
        (e == EACCES || e == EPERM || e == EROFS || e == ETXTBSY)) {
      writableFd = false;
      fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) return FileCauseFromErrno(fd == -1 && !writableFd ? errno : e);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return CauseAccessDenied;
  }
  const int shareResult = TakeShareBytes(fd, writableFd, access, share);
  if (shareResult != 0) {
    ::close(fd);
    return shareResult;
  }
  fd_ = fd;
  position_ = 0;
  writeAccess_ = access == FileAccess::ReadWrite;
  writableFd_ = writableFd;
  path_ = CutToFullPathLength(absolute);
  return 0;
}

void EngineFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
  path_.clear();
  writeAccess_ = false;
  writableFd_ = false;
}

int EngineFile::Seek(uint64_t position) {
  if (fd_ < 0) return CauseInvalidFile;
  if (position > static_cast<uint64_t>(INT64_MAX)) return CauseBadSeek;
  position_ = position;
  return 0;
}

// Every read and write names its position (pread, pwrite), so the descriptor's own offset is
// free to serve GetLength: lseek answers the length for less than fstat.
int EngineFile::LengthFailure() const {
  return fd_ < 0 ? CauseInvalidFile : FileCauseFromErrno(errno);
}

// Like the platform class it stands for, SetLength leaves the position at the new length.
int EngineFile::SetLength(uint64_t length) {
  if (fd_ < 0) return CauseInvalidFile;
  if (!writeAccess_) return CauseAccessDenied;
  if (length > static_cast<uint64_t>(INT64_MAX)) return CauseBadSeek;
  if (int fault = InjectedFault(FileOperation::SetLength)) return fault;
  for (;;) {
    if (ftruncate(fd_, static_cast<off_t>(length)) == 0) break;
    if (errno != EINTR) return FileCauseFromErrno(errno);
  }
  position_ = length;
  return 0;
}

int EngineFile::Read(void* buffer, int n, int* got) {
  return RawRead(buffer, n, got);
}

int EngineFile::Write(const void* buffer, int n) {
  return RawWrite(buffer, n);
}

// What RawRead's first pread left: the rest of a short read, a retry after an interruption,
// or the failure's cause.
int EngineFile::ReadRest(char* buffer, int n, int* got, ssize_t first) {
  int done = 0;
  int result = 0;
  for (ssize_t r = first;;) {
    if (r < 0) {
      if (errno != EINTR) {
        result = FileCauseFromErrno(errno);
        break;
      }
    } else if (r == 0) {
      break;
    } else {
      done += static_cast<int>(r);
    }
    if (done >= n) break;
    r = pread(fd_, buffer + done, static_cast<size_t>(n - done),
              static_cast<off_t>(position_ + static_cast<uint64_t>(done)));
  }
  position_ += static_cast<uint64_t>(done);
  *got = done;
  return result;
}

int EngineFile::RawWrite(const void* buffer, int n) {
  if (fd_ < 0) return CauseInvalidFile;
  if (n <= 0) return 0;
  if (!writeAccess_) return CauseAccessDenied;
  if (int fault = InjectedFault(FileOperation::Write)) return fault;
  const auto* p = static_cast<const char*>(buffer);
  int done = 0;
  int result = 0;
  while (done < n) {
    const ssize_t r = pwrite(fd_, p + done, static_cast<size_t>(n - done),
                             static_cast<off_t>(position_ + static_cast<uint64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      result = FileCauseFromErrno(errno);
      break;
    }
    if (r == 0) {
      result = CauseDiskFull;
      break;
    }
    done += static_cast<int>(r);
  }
  position_ += static_cast<uint64_t>(done);
  return result;
}

int EngineFile::LockRange(uint64_t position, uint64_t count) {
  if (fd_ < 0) return CauseInvalidFile;
  if (count == 0) return 0;
  if (position > static_cast<uint64_t>(INT64_MAX) ||
      count > static_cast<uint64_t>(INT64_MAX) - position)
    return CauseGeneric;
  const int e = OfdLock(fd_, writableFd_ ? F_WRLCK : F_RDLCK, static_cast<off_t>(position),
                        static_cast<off_t>(count), false);
  if (e == 0) return 0;
  if (e == EAGAIN || e == EACCES) return CauseLockViolation;
  if (NoLockSupport(e)) return kLockingNotSupported;
  return FileCauseFromErrno(e);
}

int EngineFile::UnlockRange(uint64_t position, uint64_t count) {
  if (fd_ < 0) return CauseInvalidFile;
  if (count == 0) return 0;
  if (position > static_cast<uint64_t>(INT64_MAX) ||
      count > static_cast<uint64_t>(INT64_MAX) - position)
    return CauseGeneric;
  const int e =
      OfdLock(fd_, F_UNLCK, static_cast<off_t>(position), static_cast<off_t>(count), false);
  if (e == 0) return 0;
  if (NoLockSupport(e)) return kLockingNotSupported;
  return FileCauseFromErrno(e);
}

uint32_t TickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SleepMilliseconds(int ms) {
  if (ms <= 0) return;
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace tvdb
