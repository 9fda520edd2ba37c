// Private-profile files on real temporary files.
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/files.h"
#include "platform/native_path.h"
#include "tests/platform/test_roots.h"

namespace tvplat {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  std::string Native() const { return roots_.Folder() + "/daling.ini"; }
  std::string Path() const { return SystemText(Native()); }
  void Put(const std::string& bytes) { std::ofstream(Native(), std::ios::binary) << bytes; }
  std::string Content() const { return ReadFileBytes(Path()); }

  tvtest::TestRoots roots_;
};

TEST_F(IniFileTest, Reads) {
  const std::string file =
      "[是否出错]\r\nA=0\r\n[定时关机]\r\n时=7\r\n  分 = 29 \r\n秒=\"  5 \"\r\n"
      "[Program]\r\nKey=mixed\r\n[程序皮肤]\nA=3\n[是否出错]\r\nA=9";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"是否出错", "A", "0"},  // the first of two sections of one name
      {"是否出错", "a", "0"},       {"定时关机", "时", "7"},
      {"定时关机", "分", "29"},    // blanks around key and value
      {"定时关机", "秒", "  5 "},  // quotes keep the blanks
      {"PROGRAM", "kEy", "mixed"},  {"program", "KEY", "mixed"},
      {"程序皮肤", "A", "3"},        // LF-only lines
      {"定时关机", "是否", ""},      // missing key
      {"目录歌曲随机", "是否", ""},  // missing section
      {"定时", "时", ""},            // a name is never found by its beginning
  };
  Put(file);
  for (const Case& c : cases)
    EXPECT_EQ(ReadIniText(Path(), c.section, c.key), c.value) << c.section << " " << c.key;
  EXPECT_EQ(ReadIniText(Path() + ".none", "是否出错", "A"), "");
  EXPECT_EQ(ReadIniText("", "是否出错", "A"), "");
}

// In GBK a trail byte may be an ASCII letter: "臸" and a character with the other case as its
// trail byte are different names.
TEST_F(IniFileTest, CaseFoldsAsciiLettersOnly) {
  Put("[\x81\x41]\r\nk=1\r\n");
  EXPECT_EQ(ReadIniText(Path(), "\x81\x41", "K"), "1");
  EXPECT_EQ(ReadIniText(Path(), "\x81\x61", "K"), "");
}

TEST_F(IniFileTest, Writes) {
  struct Case {
    std::optional<std::string> before;  // none: no file
    const char* section;
    const char* key;
    std::string value;
    std::string after;
  } cases[] = {
      {std::nullopt, "方案选中", "方案", "2", "[方案选中]\r\n方案=2\r\n"},
      // the first content has no line end after its last line
      {"[是否出错]\r\nA=0", "是否出错", "A", "1", "[是否出错]\r\nA=1"},
      {"[是否出错]\r\nA=0", "是否出错", "B", "1", "[是否出错]\r\nA=0\r\nB=1"},
      {"[是否出错]\r\nA=0", "程序皮肤", "A", "9", "[是否出错]\r\nA=0\r\n[程序皮肤]\r\nA=9\r\n"},
      // the key keeps its spelling, the bytes around the value stay
      {"; note\r\n[x]\r\n  Key = old\r\n\r\n[y]\r\nk=1\r\n", "X", "key", "new",
       "; note\r\n[x]\r\n  Key =new\r\n\r\n[y]\r\nk=1\r\n"},
      // a new key goes after the section's last entry, before its blank lines
      {"[x]\r\na=1\r\n\r\n[y]\r\n", "x", "b", "2", "[x]\r\na=1\r\nb=2\r\n\r\n[y]\r\n"},
      {"[x]\na=1\n[y]\nb=2\n", "y", "b", "3", "[x]\na=1\n[y]\nb=3\n"},
      {"[x]\r\na=1\r\n", "x", "a", "  padded ", "[x]\r\na=\"  padded \"\r\n"},
      {"[x]\r\na=1\r\n", "x", "a", "", "[x]\r\na=\r\n"},
      // a last line cut after its CR: the LF completes it, so that a still reads "1"
      {"[x]\r\na=1\r", "x", "b", "2", "[x]\r\na=1\r\nb=2"},
      {"[x]\r\na=1\r", "y", "b", "2", "[x]\r\na=1\r\n[y]\r\nb=2\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Native());
    if (c.before) Put(*c.before);
    EXPECT_TRUE(WriteIniText(Path(), c.section, c.key, c.value)) << c.after;
    EXPECT_EQ(Content(), c.after);
    EXPECT_EQ(ReadIniText(Path(), c.section, c.key), c.value);
  }
}

TEST_F(IniFileTest, LongValuesReadUpToTheirLimit) {
  const std::string full(kIniValueMax, 'x');
  ASSERT_TRUE(WriteIniText(Path(), "s", "k", full));
  EXPECT_EQ(ReadIniText(Path(), "s", "k"), full);
  ASSERT_TRUE(WriteIniText(Path(), "s", "k", full + "yz"));
  EXPECT_EQ(ReadIniText(Path(), "s", "k"), full);
  // The cut never splits a double-byte character.
  ASSERT_TRUE(WriteIniText(Path(), "s", "k", std::string(kIniValueMax - 1, 'x') + "\xCA\xC7"));
  EXPECT_EQ(ReadIniText(Path(), "s", "k"), std::string(kIniValueMax - 1, 'x'));
}

TEST_F(IniFileTest, RefusesWhatALineCannotHold) {
  Put("[s]\r\nk=1\r\n");
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } refused[] = {{"s", "k", "1\r\n[t]"},
                 {"s", "k=", "1"},
                 {"s]", "k", "1"},
                 {"s", "", "1"},
                 {"s\n", "k", "1"},
                 {"s", " k", "1"},
                 // key lines that would read as a section
                 {"s", "[t]", "1"},
                 {"s", "[k", "]"}};
  for (const auto& r : refused) EXPECT_FALSE(WriteIniText(Path(), r.section, r.key, r.value));
  EXPECT_EQ(Content(), "[s]\r\nk=1\r\n");
}

TEST_F(IniFileTest, CreatesAMissingDriveRootForItsFirstFile) {
  const std::string root = roots_.Folder() + "/fresh/config/tollvane";
  ::setenv("TOLLVANE_DRIVE_C", root.c_str(), 1);
  ASSERT_TRUE(WriteIniText("C:\\daling.ini", "是否出错", "A", "0"));
  EXPECT_EQ(ReadFileBytes(SystemText(root + "/daling.ini")), "[是否出错]\r\nA=0\r\n");
  struct stat st;
  ASSERT_EQ(::stat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IniFileTest, UnreadableFileIsNotOverwritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Put("[s]\r\nk=1\r\n");
  ::chmod(Native().c_str(), 0200);
  EXPECT_FALSE(WriteIniText(Path(), "s", "k", "2"));
  ::chmod(Native().c_str(), 0600);
  EXPECT_EQ(Content(), "[s]\r\nk=1\r\n");
}

// Fault injection: the process dies after the new file is complete but before it replaces the
// old one, as in a crash; the old file is whole and the new key is not in it.
TEST_F(IniFileTest, WriteInterruptedBeforeTheRenameLeavesTheOldFileWhole) {
  Put("[是否出错]\r\nA=0");
  ::chmod(Native().c_str(), 0640);
  EXPECT_EXIT(
      {
        SetBeforeReplaceHook([](const std::string&) { _exit(7); });
        WriteIniText(Path(), "方案选中", "方案", "3");
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(Content(), "[是否出错]\r\nA=0");
  // The next write completes and keeps the file's mode.
  ASSERT_TRUE(WriteIniText(Path(), "方案选中", "方案", "3"));
  EXPECT_EQ(ReadIniText(Path(), "方案选中", "方案"), "3");
  struct stat st;
  ASSERT_EQ(::stat(Native().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(IniFileTest, WriteThroughASymbolicLinkReplacesTheTarget) {
  const std::string target = roots_.Folder() + "/real.ini";
  std::ofstream(target, std::ios::binary) << "[s]\r\nk=1\r\n";
  std::filesystem::create_symlink(target, Native());
  ASSERT_TRUE(WriteIniText(Path(), "s", "k", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(Native()));
  EXPECT_EQ(ReadIniText(SystemText(target), "s", "k"), "2");
}

}  // namespace
}  // namespace tvplat
