// Full path texts: made absolute against the current folder, resolved lexically, cut to the
// 260-byte buffer between characters.
#include "dbengine/full_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data_file_fixture.h"

namespace tvdb {
namespace {

TEST(FullPathText, ResolvesLexicallyAgainstTheCurrentFolder) {
  fixture::TempDir dir;
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  EXPECT_EQ(FullPathText("a//b/./c/../d.edb"), dir.path + "/a/b/d.edb");
  std::filesystem::current_path(old);
  EXPECT_EQ(FullPathText("C:\\x\\..\\y.edb"), "C:\\y.edb");
  EXPECT_EQ(FullPathText("/"), "/");
  EXPECT_EQ(FullPathText("/a/../../b"), "/b");
}

TEST(FullPathText, CutToTheBufferBetweenCharacters) {
  const std::string longPath = "/" + std::string(300, 'a');
  EXPECT_EQ(FullPathText(longPath).size(), kMaxFullPath);
  // A cut never splits a double-byte character.
  const std::string gbk = "/" + std::string(257, 'a') +
                          "\xD0\xC7"
                          "\xC6\xDA";
  EXPECT_EQ(FullPathText(gbk).size(), kMaxFullPath - 1);
}

}  // namespace
}  // namespace tvdb
