// The engine's file object: a binary file opened by path text, with share modes and
// exclusive byte-range locks that conflict between any two opens, in one process or two.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "dbengine/errors.h"

namespace tvdb {

enum class FileAccess { ReadOnly, ReadWrite };
enum class FileShare { DenyNone, DenyRead, DenyWrite, Exclusive };

// Results of the file operations: 0, a FileFailureCause (1 to 14), or one of these.
constexpr int kLockingNotSupported = 100;  // the file object cannot lock at all
constexpr int kNotAFileFailure = 101;      // a failure outside the file system (e.g. memory)

// Test seam for fault injection: while a hook is set, every read, write and length change of
// every file asks it first, and an answer other than 0 fails the operation with that cause
// before anything reaches the file.
enum class FileOperation { Read, Write, SetLength };
using FileFaultHook = int (*)(FileOperation operation);
void SetFileFaultHook(FileFaultHook hook);
// The hook in force; read inline by the read path.
extern FileFaultHook fileFaultHook;

class EngineFile {
 public:
  EngineFile() = default;
  EngineFile(const EngineFile&) = delete;
  EngineFile& operator=(const EngineFile&) = delete;
  virtual ~EngineFile();

  // Never creates the file. path is a system path text (GBK).
  int Open(const std::string& path, FileAccess access, FileShare share);
  bool IsOpen() const { return fd_ >= 0; }
  virtual void Close();

  int Seek(uint64_t position);
  uint64_t GetPosition() const { return position_; }
  // Inline, as RawRead: every call level between a system call and the caller's next step
  // costs a mispredicted return once the kernel has run.
  int GetLength(uint64_t* length) const {
    const off_t end = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return LengthFailure();
    *length = static_cast<uint64_t>(end);
    return 0;
  }
  int SetLength(uint64_t length);
  // Reads up to n bytes at the position; *got is what came. 0 or a cause.
  virtual int Read(void* buffer, int n, int* got);
  // Writes n bytes at the position. 0 or a cause.
  virtual int Write(const void* buffer, int n);

  virtual int LockRange(uint64_t position, uint64_t count);
  virtual int UnlockRange(uint64_t position, uint64_t count);

  // The full path of the opened file as a system path text.
  const std::string& GetFilePath() const { return path_; }

 protected:
  // A read is one pread in the common case; a short, interrupted or failed one goes on out of
  // line.
  int RawRead(void* buffer, int n, int* got) {
    if (fd_ >= 0 && n > 0) {
      if (fileFaultHook != nullptr) {
        if (int fault = fileFaultHook(FileOperation::Read)) {
          *got = 0;
          return fault;
        }
      }
      const ssize_t r = ::pread(fd_, buffer, static_cast<size_t>(n), static_cast<off_t>(position_));
      if (r == n) {
        position_ += static_cast<uint64_t>(n);
        *got = n;
        return 0;
      }
      return ReadRest(static_cast<char*>(buffer), n, got, r);
    }
    *got = 0;
    return fd_ < 0 ? CauseInvalidFile : 0;
  }
  int RawWrite(const void* buffer, int n);

 private:
  int LengthFailure() const;
  int ReadRest(char* buffer, int n, int* got, ssize_t first);

  int fd_ = -1;
  uint64_t position_ = 0;
  std::string path_;
  bool writeAccess_ = false;  // opened for read-write: Write and SetLength allowed
  bool writableFd_ = false;   // the descriptor is O_RDWR, so exclusive locks are possible
};

// Sorts an errno value into a FileFailureCause.
int FileCauseFromErrno(int error);

// Millisecond tick counter that wraps as an unsigned 32-bit value, and a sleep.
uint32_t TickCount();
void SleepMilliseconds(int ms);

}  // namespace tvdb
