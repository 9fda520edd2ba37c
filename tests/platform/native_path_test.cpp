// System path texts (GBK, '\' or '/', drive letters) to native UTF-8 paths and back.
#include "platform/native_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace tvplat {
namespace {

std::string U8(const char8_t* s) {
  return reinterpret_cast<const char*>(s);
}

// Sets or removes environment variables for one test and restores them afterwards.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        unsetenv(it->name.c_str());
    }
  }

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved_;
};

TEST(NativePath, GbkBecomesUtf8AndBackslashesSeparate) {
  EnvGuard env;
  env.Set("TOLLVANE_DRIVE_D", "/mnt/d");
  // "打铃方案数据" in GBK (this file is compiled with GBK texts).
  EXPECT_EQ(NativePath("/tmp/打铃方案数据/edb.ini"), U8(u8"/tmp/打铃方案数据/edb.ini"));
  EXPECT_EQ(NativePath("a\\b\\c.edb"), "a/b/c.edb");
  EXPECT_EQ(NativePath("D:\\plans\\星期.edb"), U8(u8"/mnt/d/plans/星期.edb"));
  // A GBK character whose second byte is 0x5C stays one character, not a separator.
  const std::string trail = "\x95\x5C";
  const std::string native = NativePath("/tmp/" + trail + "x");
  EXPECT_EQ(native.find('\\'), std::string::npos);
  EXPECT_EQ(native.substr(0, 5), "/tmp/");
  EXPECT_EQ(native.find('/', 5), std::string::npos);
  EXPECT_EQ(SystemText(native), "/tmp/" + trail + "x");
  EXPECT_EQ(NativePath(""), "");
}

TEST(NativePath, DriveRoots) {
  EnvGuard env;
  env.Set("TOLLVANE_DRIVE_C", nullptr);
  env.Set("TOLLVANE_DRIVE_E", nullptr);
  env.Set("XDG_CONFIG_HOME", "/cfg");
  env.Set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(NativePath("C:\\daling.ini"), "/cfg/tollvane/daling.ini");
  EXPECT_EQ(NativePath("c:/daling.ini"), "/cfg/tollvane/daling.ini");
  EXPECT_EQ(NativePath("C:"), "/cfg/tollvane");
  EXPECT_EQ(NativePath("e:\\music\\a.mp3"), "/data/tollvane/drive-e/music/a.mp3");
  env.Set("TOLLVANE_DRIVE_C", "/tmp/croot/");
  EXPECT_EQ(NativePath("C:\\daling.ini"), "/tmp/croot/daling.ini");
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("TOLLVANE_DRIVE_C", nullptr);
  env.Set("HOME", "/home/ann");
  EXPECT_EQ(NativePath("C:\\daling.ini"), "/home/ann/.config/tollvane/daling.ini");
  env.Set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(NativePath("Z:\\x"), "/home/ann/.local/share/tollvane/drive-z/x");
}

TEST(NativePath, EveryNativeNameSurvivesTheRoundTrip) {
  for (const std::string& name :
       {U8(u8"星期.edb"), U8(u8"€uro"), U8(u8"😀 face"), U8(u8"plain"), U8(u8"é-ß-ж")}) {
    const std::string system = SystemText(name);
    EXPECT_EQ(Utf8FromSystem(system), name);
    EXPECT_EQ(NativePath("/x/" + system), "/x/" + name);
  }
  EXPECT_EQ(SystemText(U8(u8"星期")), "星期");
  EXPECT_EQ(Utf8FromSystem("星期日"), U8(u8"星期日"));
}

// The program folder's own name is a name: a '\\' in it stays, while the rest of a path
// below it, and every other path, is still converted.
TEST(NativePath, TheProgramFolderKeepsItsOwnName) {
  EnvGuard env;
  env.Set("TOLLVANE_DRIVE_D", "/mnt/d");
  RegisterProgramFolder(U8(u8"/srv/学校\\铃声"));
  const struct {
    std::string system, native;
  } cases[] = {
      {"/srv/学校\\铃声", U8(u8"/srv/学校\\铃声")},
      {"/srv/学校\\铃声/打铃方案数据/edb.ini", U8(u8"/srv/学校\\铃声/打铃方案数据/edb.ini")},
      {"/srv/学校\\铃声\\1.bat", U8(u8"/srv/学校\\铃声/1.bat")},
      {"/srv/学校\\铃声2\\x", U8(u8"/srv/学校/铃声2/x")},  // a folder that only begins alike
      {"/srv/学校\\x", U8(u8"/srv/学校/x")},
      {"D:\\铃声\\a.mp3", U8(u8"/mnt/d/铃声/a.mp3")},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePath(c.system), c.native) << c.native;
  RegisterProgramFolder("");
  EXPECT_EQ(NativePath("/srv/学校\\铃声"), U8(u8"/srv/学校/铃声"));
}

TEST(NativePath, UnknownBytesPassUnchanged) {
  const std::string bad =
      "a\xFF"
      "b";
  EXPECT_EQ(Utf8FromSystem(bad), bad);
  EXPECT_EQ(SystemText("x\xC3"), "x\xC3");  // incomplete UTF-8 at the end
}

}  // namespace
}  // namespace tvplat
