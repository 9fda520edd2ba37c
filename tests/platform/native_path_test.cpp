// System path texts (GBK, '\' or '/', drive letters) to native UTF-8 paths and back.
#include "platform/native_path.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tvplat {
namespace {

// The u8 literals give UTF-8 bytes whatever charset the compiler uses for plain texts, while the
// plain literals of this file are GBK. The cast is needed because a char8_t pointer does not
// convert to std::string.
std::string U8(const char8_t* s) {
  return reinterpret_cast<const char*>(s);
}

// Sets or removes environment variables for one test and restores them afterwards.
class EnvGuard {
 public:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer getenv returned. The flag keeps a variable that was unset apart from one that was
    // set to an empty text.
    saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    // Undone newest first, so that a name set more than once ends at its first saved value.
    // DriveRoots changes TOLLVANE_DRIVE_C three times, and only the first entry holds what was
    // there before the test.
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
  // A conversion that replaced the byte 0x5C before decoding would cut this character in two and
  // leave an extra '/' after "/tmp/". The two searches rule out both separators.
  const std::string native = NativePath("/tmp/" + trail + "x");
  EXPECT_EQ(native.find('\\'), std::string::npos);
  EXPECT_EQ(native.substr(0, 5), "/tmp/");
  EXPECT_EQ(native.find('/', 5), std::string::npos);
  EXPECT_EQ(SystemText(native), "/tmp/" + trail + "x");
  EXPECT_EQ(NativePath(""), "");
}

TEST(NativePath, DriveRoots) {
  EnvGuard env;
  // With no variable for the drive, C: lies in the configuration folder and the other drives tried
  // here in a folder of their own under the data folder.
  env.Set("TOLLVANE_DRIVE_C", nullptr);
  env.Set("TOLLVANE_DRIVE_E", nullptr);
  env.Set("XDG_CONFIG_HOME", "/cfg");
  env.Set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(NativePath("C:\\daling.ini"), "/cfg/tollvane/daling.ini");
  EXPECT_EQ(NativePath("c:/daling.ini"), "/cfg/tollvane/daling.ini");
  EXPECT_EQ(NativePath("C:"), "/cfg/tollvane");
  EXPECT_EQ(NativePath("e:\\music\\a.mp3"), "/data/tollvane/drive-e/music/a.mp3");
  // The slash at the end of the root is not doubled when the rest of the path is joined to it.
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
  // The emoji has no GBK code, so SystemText must give it some form that Utf8FromSystem can turn
  // back into the same name.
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
  EXPECT_EQ(Utf8FromSystem(SystemText("x\xC3")), "x\xC3");  // incomplete UTF-8 at the end
}

// The conversion as the system's iconv does it; false when iconv refuses the text.
bool Iconv(const std::string& in, const char* to, const char* from, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  out->assign(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out->data();
  size_t dstLeft = out->size();
  const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  out->resize(out->size() - dstLeft);
  return r != static_cast<size_t>(-1);
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A native name that is not UTF-8 (上课.mp3 in GBK, as a Windows archive leaves it; Latin-1;
// cut or overlong sequences) comes back byte for byte, and so does every short byte string.
TEST(NativePath, EveryByteStringSurvivesNativeToSystemAndBack) {
  std::vector<std::string> names = {
      "\xC9\xCF\xBF\xCE.mp3",  // 上课 in GBK: "\xCF\xBF" alone is UTF-8
      "caf\xE9.mp3",
      "\x80\xBF",
      "\xC0\xAF",          // an overlong '/'
      "\xED\xA0\x80",      // a surrogate
      "\xF0\x9F\x98",      // a four-byte character cut short
      "\x84\x32\x81\x30",  // the bytes of an escape, as a name
      U8(u8"😀") + "\xFF" + U8(u8"星期"),
  };
  for (int a = 0; a < 256; ++a) {
    names.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) names.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  const unsigned char some[] = {'a',  '0',  0x7F, 0x80, 0x81, 0x84, 0xA1, 0xBF, 0xC3,
                                0xC9, 0xCF, 0xE4, 0xED, 0xF0, 0xF4, 0xFE, 0xFF};
  for (unsigned char a : some)
    for (unsigned char b : some)
      for (unsigned char c : some)
        names.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
  int failures = 0;
  for (const std::string& name : names) {
    if (Utf8FromSystem(SystemText(name)) != name && ++failures <= 5) ADD_FAILURE() << name;
  }
  EXPECT_EQ(failures, 0);
  const std::string gbk = names[0];
  EnvGuard env;
  env.Set("TOLLVANE_DRIVE_E", "/mnt/e");
  EXPECT_EQ(NativePath("E:\\" + SystemText(gbk)), "/mnt/e/" + gbk);
  EXPECT_NE(SystemText(gbk), SystemText(U8(u8"上课.mp3")));
}

// A valid native name converts as iconv converts it (iconv refuses a few private-use
// characters, which come back as well), and every GB18030 text (all its two-byte characters,
// every character beyond) comes back from its native form.
TEST(NativePath, ValidTextsConvertAsBeforeBothWays) {
  int refused = 0;
  for (uint32_t first = 0x80; first < 0x110000; first += 0x1000) {
    std::string utf8, expected;
    for (uint32_t cp = first; cp < first + 0x1000; ++cp)
      if (cp < 0xD800 || cp > 0xDFFF) AppendUtf8(utf8, cp);
    const std::string system = SystemText(utf8);
    if (Iconv(utf8, "GB18030", "UTF-8", &expected)) {
      EXPECT_TRUE(system == expected) << std::hex << first;
    } else {
      ++refused;
    }
    EXPECT_TRUE(Utf8FromSystem(system) == utf8) << std::hex << first;
  }
  EXPECT_LE(refused, 2);
  std::string pairs, expected;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail)
      if (trail != 0x7F) pairs += {static_cast<char>(lead), static_cast<char>(trail)};
  ASSERT_TRUE(Iconv(pairs, "UTF-8", "GB18030", &expected));
  EXPECT_TRUE(Utf8FromSystem(pairs) == expected);
  EXPECT_TRUE(SystemText(Utf8FromSystem(pairs)) == pairs);
}

}  // namespace
}  // namespace tvplat
