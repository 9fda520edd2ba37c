// The platform's folder listing and the music files a folder bell takes from it, on real
// temporary folders.
#include "app/folder_listing.h"

#include <fstream>
#include <set>

#include "platform/folder_listing.h"
#include "tests/app/app_fixture.h"

namespace tvapp {
namespace {

std::string u8string(const char8_t* s) {
  return reinterpret_cast<const char*>(s);
}

// Builds real folders and files, then reads them back through the platform's listing and through
// ListFolderMusic. The latter takes its folder from CurrentSourcePath and leaves its result in
// FolderFiles and the edit box, so each test sets these shared variables itself.
class FolderListingTest : public tvtest::AppTest {
 protected:
  void Make(const std::string& folder, const std::vector<std::string>& files) {
    std::filesystem::create_directories(tvplat::NativePath(folder));
    for (const std::string& f : files) std::ofstream(tvplat::NativePath(folder + "/" + f));
  }
};

TEST_F(FolderListingTest, FilesDirectlyInTheFolderInNameOrder) {
  Make("E:\\list", {"b.mp3", "A.mp3", "c.wav", "10.mp3", "2.mp3", "歌.mp3", ".hidden.mp3"});
  Make("E:\\list\\sub", {"d.mp3"});
  // Byte order, not number or dictionary order: "10" comes before "2" and "A" before "b". The
  // hidden file and the subfolder's file are left out.
  EXPECT_EQ(tvplat::ListFolderFileNames("E:\\list"),
            (std::vector<std::string>{"10.mp3", "2.mp3", "A.mp3", "b.mp3", "c.wav", "歌.mp3"}));
  EXPECT_TRUE(tvplat::ListFolderFileNames("E:\\missing").empty());
  EXPECT_TRUE(tvplat::ListFolderFileNames("E:\\list\\b.mp3").empty());  // a file
  EXPECT_TRUE(tvplat::ListFolderFileNames("").empty());
}

TEST_F(FolderListingTest, MusicFilesAreNamesWithMp3AsWritten) {
  Make("E:\\音乐", {"a.mp3", "B.MP3", "mp3歌曲.txt", "c.wav", "x.mp3.bak"});
  Make("E:\\音乐\\子目录", {"d.mp3"});
  FolderFiles.Append("earlier");
  CurrentSourcePath = "E:\\音乐";
  ListFolderMusic();
  ASSERT_EQ(FolderFiles.Count(), 4);
  EXPECT_EQ(FolderFiles(1), "earlier");  // appended after what it held
  EXPECT_EQ(FolderFiles(2), "E:\\音乐\\a.mp3");
  EXPECT_EQ(FolderFiles(3), "E:\\音乐\\mp3歌曲.txt");
  EXPECT_EQ(FolderFiles(4), "E:\\音乐\\x.mp3.bak");
  EXPECT_EQ(tvplat::UnitCaption(编辑框4), "a.mp3\r\nmp3歌曲.txt\r\nx.mp3.bak\r\n4");

  FolderFiles.Clear();
  for (const char* empty : {"E:\\nothing", ""}) {
    CurrentSourcePath = empty;
    ListFolderMusic();
    EXPECT_EQ(FolderFiles.Count(), 0);
    EXPECT_EQ(tvplat::UnitCaption(编辑框4), "0");
  }
}

// The folder text and the name are joined with "\\", and a folder that ends with a separator
// gets no second one; every path names the file it was listed from.
TEST_F(FolderListingTest, PathsJoinTheFolderTextAndTheNameWithABackslash) {
  Make("E:\\", {"r.mp3"});
  Make("E:\\音乐", {"a.mp3"});
  const std::string trail = "\x95\x5C";  // a character whose second byte is '\\'
  Make("E:\\" + trail, {"t.mp3"});
  const std::string native = tvplat::NativePath("E:\\音乐");
  struct Case {
    std::string folder, path;
  };
  const Case cases[] = {
      {"E:\\", "E:\\r.mp3"},
      {"E:", "E:\\r.mp3"},
      {"E:/", "E:/r.mp3"},
      {"E:\\音乐", "E:\\音乐\\a.mp3"},
      {"E:\\音乐\\", "E:\\音乐\\a.mp3"},
      {"E:\\" + trail, "E:\\" + trail + "\\t.mp3"},
      {tvplat::SystemText(native), tvplat::SystemText(native) + "\\a.mp3"},
      {tvplat::SystemText(native) + "/", tvplat::SystemText(native) + "/a.mp3"},
  };
  for (const Case& c : cases) {
    FolderFiles.Clear();
    CurrentSourcePath = c.folder;
    ListFolderMusic();
    ASSERT_EQ(FolderFiles.Count(), 1) << c.folder;
    EXPECT_EQ(FolderFiles(1), c.path);
    EXPECT_TRUE(std::filesystem::is_regular_file(tvplat::NativePath(FolderFiles(1)))) << c.path;
  }
}

// Names as they stand on disk: GBK bytes beside the same name in UTF-8 (a Windows archive
// unpacked next to a copy), Latin-1, and names holding '\\', which the "\\" join cannot say
// and which are left out. Every listed path opens the file of its own name, each a different one.
TEST_F(FolderListingTest, EveryListedPathOpensTheFileOfItsOwnName) {
  const std::string native = tvplat::NativePath("E:\\disk");
  std::filesystem::create_directories(native);
  const std::set<std::string> playable = {"\xC9\xCF\xBF\xCE.mp3", u8string(u8"上课.mp3"),
                                          "caf\xE9.mp3", "a.mp3"};
  for (const std::string& n : playable) std::ofstream(native + "/" + n);
  for (const char* n : {"\\a.mp3", "x\\a.mp3"}) std::ofstream(native + "/" + n);
  CurrentSourcePath = "E:\\disk";
  ListFolderMusic();
  std::set<std::string> opened;
  for (int i = 1; i <= FolderFiles.Count(); ++i) {
    const std::filesystem::path path = tvplat::NativePath(FolderFiles(i));
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << FolderFiles(i);
    EXPECT_EQ(path.parent_path(), native);
    opened.insert(path.filename().string());
  }
  EXPECT_EQ(FolderFiles.Count(), 4);
  EXPECT_EQ(opened, playable);
}

}  // namespace
}  // namespace tvapp
