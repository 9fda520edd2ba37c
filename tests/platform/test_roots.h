// Points every root the program may touch (configuration, runtime, data, drive roots) at a
// fresh temporary folder, so that no test reaches the user's own files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tvtest {

class TestRoots {
 public:
  TestRoots() {
    char tmpl[] = "/tmp/tollvane-test-XXXXXX";
    folder_ = ::mkdtemp(tmpl);
    for (const char* sub : {"config", "runtime", "data", "program"})
      std::filesystem::create_directories(folder_ + "/" + sub);
    std::filesystem::permissions(folder_ + "/runtime", std::filesystem::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder_ + "/runtime").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    for (char d = 'A'; d <= 'Z'; ++d) {
      std::string name = std::string("TOLLVANE_DRIVE_") + d;
      std::string root = folder_ + "/drive-" + static_cast<char>(d - 'A' + 'a');
      ::setenv(name.c_str(), root.c_str(), 1);
    }
  }
  ~TestRoots() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::string& Folder() const { return folder_; }
  std::string ProgramFolder() const { return folder_ + "/program"; }

 private:
  std::string folder_;
};

}  // namespace tvtest
