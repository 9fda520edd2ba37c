// Temporary folders for tests: TempDir, a fresh folder removed with everything in it, and
// TestRoots, which points every root the program may touch (configuration, runtime, data,
// drive roots) into one, so that no test reaches the user's own files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tvtest {

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tollvane-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

class TestRoots {
 public:
  TestRoots() {
    for (const char* sub : {"config", "runtime", "data", "program"})
      std::filesystem::create_directories(dir_.File(sub));
    std::filesystem::permissions(dir_.File("runtime"), std::filesystem::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir_.File("runtime").c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    for (char d = 'A'; d <= 'Z'; ++d) {
      std::string name = std::string("TOLLVANE_DRIVE_") + d;
      std::string root = dir_.File(std::string("drive-") + static_cast<char>(d - 'A' + 'a'));
      ::setenv(name.c_str(), root.c_str(), 1);
    }
  }
  const std::string& Folder() const { return dir_.path; }
  std::string ProgramFolder() const { return dir_.File("program"); }

 private:
  TempDir dir_;
};

}  // namespace tvtest
