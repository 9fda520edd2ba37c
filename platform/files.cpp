/*
 * Reads, writes and replaces whole files, and remembers where the program lies. WriteFileBytes
 * cuts and rewrites the file in place through the engine's file object, while ReplaceFileContent
 * builds a second file and renames it over the first. The latter takes a native path; the other
 * file functions convert theirs with NativePath. The program's folder and name are empty until
 * SetProgramLocation has run.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "dbengine/engine_file.h"
#include "platform/native_path.h"

namespace tvplat {
namespace {

std::string g_runFolder;  // native
std::string g_exeName;    // native
std::function<void(const std::string&)> g_beforeReplace;

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that interrupts the call before any byte went out is no failure; a partial write
    // moves done forward and the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  std::string out;
  int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat st;
  // Opening a folder read-only succeeds, so the kind is tested on the open descriptor before
  // reading.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return out;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.clear();  // unreadable: no bytes rather than a part
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  if (path.empty() || !EnsureDriveRoot(path)) return false;
  // The engine's file object never creates a file: create it empty (an existing one is left as
  // it is), then open it as the engine does, exclusively, before anything is cut.
  int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  tvdb::EngineFile file;
  if (file.Open(path, tvdb::FileAccess::ReadWrite, tvdb::FileShare::Exclusive) != 0) return false;
  if (file.SetLength(0) != 0 || file.Seek(0) != 0) return false;
  // Write takes its count as an int, so long content goes in pieces of 1 GiB: 2.5 GiB takes three
  // calls. Empty content skips the loop and leaves a file of length 0.
  constexpr size_t kChunk = size_t{1} << 30;
  for (size_t done = 0; done < bytes.size(); done += kChunk) {
    const size_t n = std::min(kChunk, bytes.size() - done);
    if (file.Write(bytes.data() + done, static_cast<int>(n)) != 0) return false;
  }
  return true;
}

bool ReplaceFileContent(const std::string& nativePath, const std::string& bytes) {
  std::string target = nativePath;
  struct stat st;
  bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    // Renaming over a link would replace the link itself, so its target is resolved first; a
    // dangling link fails here.
    if (!::realpath(target.c_str(), resolved)) return false;
    target = resolved;
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists && !S_ISREG(st.st_mode)) return false;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The new file lies in the target's own folder because rename cannot cross file systems:
  // "/a/b.ini" is built as "/a/.b.ini." plus six characters chosen by mkostemp.
  std::string temp = folder + "." + base + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The data is synced before the rename, so that after a crash the name does not stand for
  // content that never reached the disk.
  bool ok =
      (!exists || ::fchmod(fd, st.st_mode & 07777) == 0) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // close comes first in the expression so that the descriptor is released even after a failed
  // step; its own error also stops the rename.
  ok = ::close(fd) == 0 && ok;
  if (ok && g_beforeReplace) g_beforeReplace(temp);
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

void SetBeforeReplaceHook(std::function<void(const std::string&)> hook) {
  g_beforeReplace = std::move(hook);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path) {
  return ::unlink(NativePath(path).c_str()) == 0;
}

std::string GetRunDirectory() {
  return SystemText(g_runFolder);
}
std::string GetExeFileName() {
  return SystemText(g_exeName);
}

void SetProgramLocation(const std::string& nativeFolder, const std::string& nativeExeName) {
  g_runFolder = nativeFolder;
  while (g_runFolder.size() > 1 && g_runFolder.back() == '/') g_runFolder.pop_back();
  RegisterProgramFolder(g_runFolder);
  g_exeName = nativeExeName;
}

}  // namespace tvplat
