// Bell playback on the simulated backend, in virtual time: the countdown, the single-song loop,
// folder playback in order and at random, the next-song button and the caption marquee.
#include "app/playback.h"

#include <fstream>
#include <set>

#include "app/folder_listing.h"
#include "platform/random.h"
#include "platform/text.h"
#include "tests/app/app_fixture.h"

namespace tvapp {
namespace {

using tvplat::DateTime;
using tvtest::AppTest;

class PlaybackTest : public AppTest {
 protected:
  // The scheduler runs from 07:59:59.100, so its ticks fall at .100 of every second and a bell
  // at 08:00:00 is set up at 08:00:00.100.
  void SetUp() override {
    AppTest::SetUp();
    sim_->SetNow(DateTime{2024, 9, 2, 7, 59, 59});
    sim_->RunFor(100);
    StartUp();
  }
  // A folder under drive E holding files of these names (empty files).
  std::string MakeFolder(const std::string& folder, const std::vector<std::string>& names) {
    std::filesystem::create_directories(tvplat::NativePath(folder));
    for (const std::string& n : names) std::ofstream(tvplat::NativePath(folder + "/" + n));
    return folder;
  }
  void AddPiece(const std::string& path, int ms) { media_->AddPiece(tvplat::NativePath(path), ms); }
  // The opens from that moment on, as system paths relative to nothing: the file names only.
  std::vector<std::string> OpenedNames(int64_t fromMs) {
    std::vector<std::string> out;
    for (const auto& o : media_->Opens())
      if (o.atMs >= fromMs) out.push_back(o.what.substr(o.what.rfind('/') + 1));
    return out;
  }
  std::string Title() { return tvplat::WindowTitle(MainWindow); }
  // Runs until the next folder bell has listed its folder (its folder start has come).
  void RunUntilFolderStart() {
    for (int i = 0; i < 50 && !FolderStartPending; ++i) sim_->RunFor(100);
    for (int i = 0; i < 50 && FolderStartPending; ++i) sim_->RunFor(100);
  }
};

TEST_F(PlaybackTest, CountdownTextsSecondBySecondThenTheBellEnds) {
  AddPiece("a.mp3", 60000);
  SetRow(1, "08:00:00", "a.mp3", "3", "上课");
  std::vector<std::string> texts;
  RunUntil(At(8, 0, 1, 95));  // the wait ended at 01.090; no countdown tick yet
  texts.push_back(Caption(透明标签9));
  for (int i = 0; i < 3; ++i) {
    sim_->RunFor(1000);
    texts.push_back(Caption(透明标签9));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"", "上课----正在播放中...离播放结束还有2秒",
                                             "上课----正在播放中...离播放结束还有1秒", ""}));
  EXPECT_EQ(media_->Calls().back().what, "stop");
  EXPECT_EQ(media_->Calls().back().atMs, At(8, 0, 3, 100));
  for (tvplat::UnitId t : {时钟4, 时钟7, 时钟13}) EXPECT_EQ(Period(t), 0);
  EXPECT_EQ(RemainingSeconds, 0);
  EXPECT_EQ(Title().empty(), false);  // the caption stays as the marquee left it
}

TEST_F(PlaybackTest, LoopRestartsAShortFileUntilTheDurationEnds) {
  AddPiece("a.mp3", 11000);
  tvplat::SetCheckBoxChecked(选择框2, true);
  SetRow(1, "08:00:00", "a.mp3", "30", "课间");
  RunUntil(At(8, 0, 40));
  std::vector<int64_t> opens;
  for (const auto& o : media_->Opens()) opens.push_back(o.atMs);
  // Each repetition at the first countdown tick (.100) after the one before ended.
  EXPECT_EQ(opens, (std::vector<int64_t>{At(8, 0, 1, 90), At(8, 0, 12, 100), At(8, 0, 23, 100)}));
  EXPECT_EQ(media_->Calls().back().what, "stop");  // the third is cut off
  EXPECT_EQ(media_->Calls().back().atMs, At(8, 0, 30, 100));
  EXPECT_EQ(media_->Calls()[1].what, "play");
  EXPECT_EQ(media_->Calls().size(), 7u);  // open, play, twice more, then the stop: no volume
}

TEST_F(PlaybackTest, WithoutTheLoopTheBellEndsAtTheFirstTickAfterTheFile) {
  AddPiece("a.mp3", 11000);
  SetRow(1, "08:00:00", "a.mp3", "30", "课间");
  RunUntil(At(8, 0, 12, 100));
  EXPECT_EQ(Caption(透明标签9), "");
  EXPECT_EQ(Period(时钟4), 0);
  EXPECT_EQ(Period(时钟13), 0);
  EXPECT_EQ(RemainingSeconds, 18);
  EXPECT_EQ(media_->Opens().size(), 1u);
  EXPECT_NE(media_->Calls().back().what, "stop");  // it stopped by itself
}

TEST_F(PlaybackTest, FolderPlaysInNameOrderAndAgainFromTheFirst) {
  const std::string folder = MakeFolder("E:\\音乐", {"c.mp3", "a.mp3", "b.mp3", "c.wav", "B.MP3"});
  // 2.7 s each: the first ends just before a countdown tick, which then finds the player
  // stopped between two files; the watcher starts the next one.
  for (const char* n : {"a.mp3", "b.mp3", "c.mp3"}) AddPiece(folder + "/" + n, 2700);
  tvplat::SetCheckBoxChecked(选择框2, true);  // the loop does not replay LoopFile in a folder
  LoopFile = "old.mp3";
  SetRow(1, "08:00:00", folder, "20+60", "课间");
  std::vector<std::string> captions;
  std::string last;
  while (sim_->NowMs() < At(8, 0, 25)) {
    sim_->RunFor(100);
    if (MarqueeCaption != last) captions.push_back(last = MarqueeCaption);
  }
  // Set up once at 00.100, the first file starts at 00.300; the files follow one another
  // until the countdown cuts the playing one off.
  EXPECT_EQ(OpenedNames(At(8, 0, 0)),
            (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "a.mp3", "b.mp3", "c.mp3", "a.mp3",
                                      "b.mp3"}));
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions[0], "课间  正在播放  " + folder + "\\a.mp3");
  EXPECT_EQ(captions[1], "课间  正在播放  " + folder + "\\b.mp3");
  EXPECT_EQ(captions[2], "课间  正在播放  " + folder + "\\c.mp3");
  EXPECT_EQ(media_->Calls().back().what, "stop");
  EXPECT_EQ(FolderFiles.Count(), 0);
  EXPECT_EQ(Period(时钟7), 0);
  for (const auto& c : media_->Calls()) {
    if (c.what.rfind("volume", 0) == 0) {
      EXPECT_EQ(c.what, "volume 60 60");
    }
  }
  EXPECT_EQ(Caption(编辑框4), "a.mp3\r\nb.mp3\r\nc.mp3\r\n3");
}

// A folder file that cannot be opened counts as one that ended: the next one starts at the
// watcher's next tick, in order or at random, and the bad file is never named in the caption.
// A folder of nothing playable tries each file and then runs silent to the countdown's end.
TEST_F(PlaybackTest, AFileThatCannotBeOpenedCountsAsOneThatEnded) {
  struct Case {
    bool random;
    std::set<std::string> bad;
  };
  const std::vector<std::string> names = {"a.mp3", "b.mp3", "c.mp3"};
  const Case cases[] = {
      {false, {"b.mp3"}},
      {false, {"a.mp3"}},
      {true, {"b.mp3"}},
      {false, {"a.mp3", "b.mp3", "c.mp3"}},
      {true, {"a.mp3", "b.mp3", "c.mp3"}},
  };
  int second = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "random " << c.random << ", bad " << *c.bad.begin() << " of " << c.bad.size());
    const std::string folder = MakeFolder("E:\\bad" + std::to_string(second), names);
    std::set<std::string> good;
    for (const std::string& n : names) {
      const std::string native = tvplat::NativePath(folder + "\\" + n);
      if (c.bad.count(n)) {
        media_->Device().AddBadFile(native);
      } else {
        AddPiece(folder + "\\" + n, 1200);
        good.insert(native);
      }
    }
    tvplat::SetCheckBoxChecked(选择框1, c.random);
    const int64_t start = At(8, 0, second);
    char time[16];
    std::snprintf(time, sizeof time, "08:00:%02d", second);
    SetRow(1, time, folder, "8", "目录");
    second += 10;

    std::set<std::string> captions;
    while (sim_->NowMs() < start + 9500) {
      sim_->RunFor(100);
      captions.insert(MarqueeCaption);
    }
    for (const std::string& n : c.bad)
      for (const std::string& caption : captions)
        EXPECT_EQ(tvplat::FindText(caption, folder + "\\" + n), -1) << caption;
    // Every file is tried, the bad ones never sound, and between two pieces the silence is
    // at most one watcher tick for the piece that ended and one for the bad file.
    std::vector<std::string> opened = OpenedNames(start);
    EXPECT_EQ(std::set<std::string>(opened.begin(), opened.end()),
              std::set<std::string>(names.begin(), names.end()));
    if (!c.random) {
      opened.resize(3);
      EXPECT_EQ(opened, names);
    }
    std::set<std::string> sounded;
    int64_t lastEnd = -1;
    for (const auto& span : media_->Device().Sounded()) {
      if (span.fromMs < start) continue;
      sounded.insert(span.path);
      if (lastEnd >= 0) {
        EXPECT_LE(span.fromMs - lastEnd, 400);
      }
      lastEnd = span.toMs;
    }
    EXPECT_EQ(sounded, good);
    if (good.empty()) {
      // Nothing is tried again once every file has failed.
      for (const auto& o : media_->Opens()) {
        if (o.atMs >= start) {
          EXPECT_LT(o.atMs, start + 4000) << o.what;
        }
      }
    }
    // The countdown ran to its end.
    EXPECT_EQ(RemainingSeconds, 0);
    EXPECT_EQ(Period(时钟4), 0);
    EXPECT_EQ(Caption(透明标签9), "");
  }
}

// From an idle window: the folder bell starts the marquee, which then scrolls the first
// file's caption, and moves the focus to the row's event name.
TEST_F(PlaybackTest, FolderBellStartsTheMarqueeAndMovesTheFocus) {
  const std::string folder = MakeFolder("E:\\focus", {"a.mp3"});
  AddPiece(folder + "\\a.mp3", 60000);
  tvplat::SetCursorCell(高级表格1, 1, 1);
  ASSERT_EQ(Period(时钟13), 0);
  SetRow(5, "08:00:00", folder, "30", "目录");
  RunUntil(At(8, 0, 0, 150));
  EXPECT_EQ(tvplat::GetCursorRow(高级表格1), 5);
  EXPECT_EQ(tvplat::GetCursorColumn(高级表格1), 4);
  EXPECT_EQ(Period(时钟13), 500);
  RunUntilFolderStart();
  ASSERT_EQ(MarqueeCaption, "目录  正在播放  " + folder + "\\a.mp3");
  sim_->RunFor(1000);
  EXPECT_NE(Title(), MarqueeCaption);
  EXPECT_EQ(MarqueeCaption.substr(MarqueeCaption.size() - Title().size()), Title());
}

// A stream with "==" after a folder bell: the folder's watcher stops with the player, so none
// of the folder's files plays under the stream's caption.
TEST_F(PlaybackTest, StreamAfterAFolderBellPlaysNoneOfTheFolder) {
  const std::string folder = MakeFolder("E:\\before", {"a.mp3", "b.mp3"});
  for (const char* n : {"a.mp3", "b.mp3"}) AddPiece(folder + "\\" + n, 3000);
  const std::string stream = "mms://radio.example/live==FM1";
  SetRow(1, "08:00:00", folder, "30", "目录");
  SetRow(2, "08:00:05", stream, "20", "广播");
  RunUntil(At(8, 0, 25));
  EXPECT_FALSE(OpenedNames(At(8, 0, 0)).empty());
  EXPECT_EQ(OpenedNames(At(8, 0, 5)), std::vector<std::string>{});
  EXPECT_EQ(MarqueeCaption, "08:00:05  广播  正在播放  " + stream);
  EXPECT_EQ(Period(时钟7), 0);
}

TEST_F(PlaybackTest, RandomPickNeverRepeatsTheLastPick) {
  tvplat::SeedRandom(7);
  for (int n : {1, 2, 3, 5}) {
    PreviousPick = 0;
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
      int p = DrawRandomPick(n);
      ASSERT_EQ(p, RandomPick);
      ASSERT_GE(p, 1);
      ASSERT_LE(p, n);
      if (n > 1) {
        ASSERT_NE(p, PreviousPick) << n;
      }
      seen.insert(p);
      PreviousPick = p;
    }
    EXPECT_EQ(static_cast<int>(seen.size()), n);
  }
  // With 2 left from earlier, a three-file folder starts with 1 or 3.
  std::set<int> first;
  for (int i = 0; i < 100; ++i) {
    PreviousPick = 2;
    first.insert(DrawRandomPick(3));
  }
  EXPECT_EQ(first, (std::set<int>{1, 3}));
}

TEST_F(PlaybackTest, RandomFolderOfTwoAlternatesAndOfOneRepeats) {
  const std::string two = MakeFolder("E:\\two", {"x.mp3", "y.mp3"});
  const std::string one = MakeFolder("E:\\one", {"z.mp3"});
  for (const char* n : {"x.mp3", "y.mp3"}) AddPiece(two + "/" + n, 2000);
  AddPiece(one + "/z.mp3", 2000);
  tvplat::SetCheckBoxChecked(选择框1, true);
  SetRow(1, "08:00:00", two, "15", "随机");
  SetRow(2, "08:00:20", one, "9", "随机");
  RunUntil(At(8, 0, 30));
  std::vector<std::string> twoOrder = OpenedNames(At(8, 0, 0));
  twoOrder.resize(std::min<size_t>(twoOrder.size(), 6));
  for (size_t i = 1; i < twoOrder.size(); ++i) EXPECT_NE(twoOrder[i], twoOrder[i - 1]) << i;
  EXPECT_EQ(twoOrder.size(), 6u);
  for (const std::string& n : OpenedNames(At(8, 0, 20))) EXPECT_EQ(n, "z.mp3");
  EXPECT_EQ(PreviousPick, 1);
  EXPECT_EQ(FolderIndex, 1);  // counted up past the last file and back to 1 (4 files of z)
}

TEST_F(PlaybackTest, NextSongSkipsInAFolderAndEndsOrRepeatsAFileBell) {
  const std::string folder = MakeFolder("E:\\next", {"a.mp3", "b.mp3"});
  for (const char* n : {"a.mp3", "b.mp3"}) AddPiece(folder + "/" + n, 60000);
  SetRow(1, "08:00:00", folder, "30", "目录");
  RunUntil(At(8, 0, 5));
  sim_->ClickButton(按钮8);
  const int64_t clicked = sim_->NowMs();
  sim_->RunFor(200);
  ASSERT_EQ(OpenedNames(clicked), std::vector<std::string>{"b.mp3"});
  EXPECT_LE(media_->Opens().back().atMs - clicked, 200);

  // A file bell: without the loop the next countdown tick ends the bell.
  AddPiece("f.mp3", 60000);
  SetRow(2, "08:00:10", "f.mp3", "30", "文件");
  RunUntil(At(8, 0, 15));
  sim_->ClickButton(按钮8);
  RunUntil(At(8, 0, 16, 200));
  EXPECT_EQ(Period(时钟4), 0);
  EXPECT_EQ(Caption(透明标签9), "");
  // With the loop it starts again from its beginning.
  tvplat::SetCheckBoxChecked(选择框2, true);
  SetRow(3, "08:00:20", "f.mp3", "30", "文件");
  RunUntil(At(8, 0, 25));
  const int64_t again = sim_->NowMs();
  sim_->ClickButton(按钮8);
  RunUntil(At(8, 0, 26, 200));
  EXPECT_EQ(OpenedNames(again), std::vector<std::string>{"f.mp3"});
  EXPECT_EQ(Period(时钟4), 1000);
}

TEST_F(PlaybackTest, EmptyFolderAfterAnEndedBellPlaysNothingAndEndsAtTheFirstTick) {
  AddPiece("a.mp3", 60000);
  SetRow(1, "08:00:00", "a.mp3", "2", "文件");
  RunUntil(At(8, 0, 5));
  const std::string folder = MakeFolder("E:\\empty", {"readme.txt"});
  SetRow(2, "08:00:07", folder, "30", "目录");
  RunUntilFolderStart();
  EXPECT_EQ(media_->Opens().size(), 1u);
  EXPECT_EQ(MarqueeCaption, "08:00:00  文件  正在播放  a.mp3");  // no folder caption
  EXPECT_EQ(Caption(编辑框4), "0");
  EXPECT_EQ(Period(时钟4), 1000);
  RunUntil(At(8, 0, 10));
  EXPECT_EQ(Period(时钟4), 0);  // the player still held the earlier, stopped piece
  EXPECT_EQ(RemainingSeconds, 29);
}

TEST_F(PlaybackTest, StoppingRightAfterAFolderBellStillStartsItsFirstFile) {
  const std::string folder = MakeFolder("E:\\late", {"a.mp3"});
  AddPiece(folder + "/a.mp3", 60000);
  SetRow(1, "08:00:00", folder, "30", "目录");
  RunUntil(At(8, 0, 0, 150));  // set up at .100
  ToggleRunning();
  sim_->RunFor(300);
  EXPECT_EQ(OpenedNames(At(8, 0, 0, 150)), std::vector<std::string>{"a.mp3"});
  EXPECT_FALSE(FolderStartPending);
  EXPECT_EQ(Period(时钟6), 0);
}

TEST_F(PlaybackTest, FolderStartTickWithoutAPendingStartDoesNothing) {
  tvplat::SetTimerPeriod(时钟6, 200);
  OnFolderStartTick();
  EXPECT_EQ(Period(时钟6), 200);
  EXPECT_TRUE(media_->Calls().empty());
}

// A duration of 0 or less, or without digits, lasts as long as its piece: it plays once, shows
// no negative seconds and ends when the piece ends, with the loop on as well.
TEST_F(PlaybackTest, BellWithoutADurationPlaysItsPieceOnce) {
  AddPiece("a.mp3", 3500);
  tvplat::SetCheckBoxChecked(选择框2, true);
  SetRow(1, "08:00:00", "a.mp3", "0", "无时长");
  RunUntil(At(8, 0, 3, 500));
  EXPECT_EQ(Caption(透明标签9), "无时长----正在播放中...");
  RunUntil(At(8, 0, 10));
  EXPECT_EQ(Caption(透明标签9), "");
  EXPECT_EQ(Period(时钟4), 0);
  EXPECT_EQ(Period(时钟13), 0);
  EXPECT_EQ(media_->Opens().size(), 1u);
  // A file that cannot be opened ends at the first tick instead of running on in silence.
  SetRow(2, "08:00:20", "missing.mp3", "-5", "缺");
  RunUntil(At(8, 0, 22, 200));
  EXPECT_EQ(Period(时钟4), 0);
  // A folder plays its first file only.
  const std::string folder = MakeFolder("E:\\once", {"a.mp3", "b.mp3"});
  for (const char* n : {"a.mp3", "b.mp3"}) AddPiece(folder + "/" + n, 2000);
  SetRow(3, "08:00:30", folder, "x", "目录");
  RunUntil(At(8, 0, 40));
  EXPECT_EQ(OpenedNames(At(8, 0, 30)), std::vector<std::string>{"a.mp3"});
  EXPECT_EQ(Period(时钟4), 0);
}

TEST_F(PlaybackTest, MarqueeStepsAndReturns) {
  tvplat::SetTimerPeriod(时钟1, 0);
  auto ticks = [&](const std::string& caption, int n) {
    tvplat::SetWindowTitle(MainWindow, caption);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      OnMarqueeTick();
      out.push_back(Title());
    }
    return out;
  };
  MarqueeTicks = 0;
  MarqueeCaption = "";
  EXPECT_EQ(ticks("ABCDEF", 4), (std::vector<std::string>{"CDEF", "EF", "", ""}));
  // The 11th tick brings MarqueeCaption back, and at once cuts it.
  MarqueeTicks = 0;
  MarqueeCaption = "ABCDEF";
  std::vector<std::string> run = ticks("ABCDEF", 12);
  EXPECT_EQ(run[9], "");
  EXPECT_EQ(run[10], "CDEF");
  EXPECT_EQ(run[11], "EF");
  EXPECT_EQ(MarqueeTicks, 1);
  // No half of a character is ever shown: a cut inside one takes all of it.
  struct Case {
    std::string caption;
    std::vector<std::string> steps;
  };
  const std::string four = "\x81\x30\x81\x30";  // one GB18030 four-byte character
  const Case cases[] = {
      {"中文AB", {"文AB", "AB", ""}}, {"A中B", {"B", ""}}, {"AB中", {"中", ""}},
      {"A" + four + "B", {"B", ""}},  {"x", {""}},
  };
  for (const Case& c : cases) {
    MarqueeTicks = 0;
    EXPECT_EQ(ticks(c.caption, static_cast<int>(c.steps.size())), c.steps) << c.caption;
  }
}

TEST_F(PlaybackTest, MarqueeScrollsTheBellCaptionEveryHalfSecond) {
  AddPiece("a.mp3", 60000);
  MarqueeTicks = 10;  // the counter runs on from bell to bell: the next tick returns
  SetRow(1, "08:00:00", "a.mp3", "30", "上课");
  RunUntil(At(8, 0, 1, 95));
  const std::string full = "08:00:00  上课  正在播放  a.mp3";
  EXPECT_EQ(Title(), full);
  sim_->RunFor(500);  // due 00.600, delivered after the wait at 01.090; then 01.600
  EXPECT_EQ(Title(), full.substr(2));
  sim_->RunFor(500);
  EXPECT_EQ(Title(), full.substr(4));
}

}  // namespace
}  // namespace tvapp
