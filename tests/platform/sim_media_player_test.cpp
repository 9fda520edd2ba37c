// The simulated player must keep the media player contract the playback handlers rely on,
// in virtual time.
#include "platform/sim/sim_media_player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/sim/sim_runtime.h"

namespace tvplat::sim {
namespace {

// Moves a simulated clock by hand and checks the player's state, what sounded at a given time and
// the recorded spans with their volumes. No real waiting is involved, so ends can be tested to the
// millisecond. Every test begins with two known pieces, a of 2000 ms and b of 5000 ms.
class SimMediaPlayerTest : public ::testing::Test {
 protected:
  // Must stay ahead of the next two members: members are initialised in order of declaration, and
  // both use the clock.
  SimRuntime clock_;
  SimMediaPlayer player_{clock_, 3000};
  int64_t t0_ = clock_.NowMs();

  void SetUp() override {
    player_.AddPiece("/bells/a.mp3", 2000);
    player_.AddPiece("/bells/b.mp3", 5000);
  }
};

TEST_F(SimMediaPlayerTest, PieceEndsByItselfAfterItsLength) {
  EXPECT_EQ(player_.State(), kMediaNothingOpen);
  ASSERT_TRUE(player_.Open("/bells/a.mp3"));
  EXPECT_EQ(player_.State(), kMediaStopped);
  EXPECT_EQ(player_.PlayingAt(t0_), "");
  ASSERT_TRUE(player_.Play());
  clock_.RunFor(1999);
  EXPECT_EQ(player_.State(), kMediaPlaying);
  clock_.RunFor(1);
  EXPECT_EQ(player_.State(), kMediaStopped);
  clock_.RunFor(5000);
  // Asked long afterwards, the player still knows what sounded. The end is exclusive: 1999 is
  // still inside the piece, 2000 is not.
  EXPECT_EQ(player_.PlayingAt(t0_ + 1999), "/bells/a.mp3");
  EXPECT_EQ(player_.PlayingAt(t0_ + 2000), "");
  // Played again after its end, it starts over.
  ASSERT_TRUE(player_.Play());
  clock_.RunFor(1000);
  EXPECT_EQ(player_.State(), kMediaPlaying);
}

TEST_F(SimMediaPlayerTest, StopRewindsAndOpenReplacesThePiece) {
  player_.Open("/bells/b.mp3");
  player_.Play();
  clock_.RunFor(1000);
  player_.Stop();
  EXPECT_EQ(player_.State(), kMediaStopped);
  clock_.RunFor(1000);
  player_.Play();  // from the beginning again: the full five seconds
  // Had Stop kept the position, only 4000 ms would be left and the piece would be over by now.
  clock_.RunFor(4999);
  EXPECT_EQ(player_.State(), kMediaPlaying);
  player_.Open("/bells/a.mp3");  // cuts b off, a stands at its start
  EXPECT_EQ(player_.State(), kMediaStopped);
  clock_.RunFor(10);
  std::vector<SimMediaPlayer::Span> spans = player_.Sounded();
  // One span ended by Stop and one cut by Open; piece a was never played and adds none.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].toMs - spans[0].fromMs, 1000);
  EXPECT_EQ(spans[1].toMs - spans[1].fromMs, 4999);
  // Falls in the pause between the stop at 1000 and the second play at 2000.
  EXPECT_EQ(player_.PlayingAt(t0_ + 1500), "");
}

TEST_F(SimMediaPlayerTest, FailedOpenLeavesNothingOpen) {
  player_.Open("/bells/a.mp3");
  player_.Play();
  clock_.RunFor(500);
  EXPECT_FALSE(player_.Open("/bells/missing.mp3"));
  EXPECT_EQ(player_.State(), kMediaNothingOpen);
  EXPECT_FALSE(player_.Play());
  clock_.RunFor(500);
  // Piece a would still sound at 700 if the failed open at 500 had not ended it.
  EXPECT_EQ(player_.PlayingAt(t0_ + 700), "");
  EXPECT_EQ(player_.Opens(), (std::vector<std::string>{"/bells/a.mp3", "/bells/missing.mp3"}));
  // The calls so far are Open, Play, Open, so index 2 is the failed one.
  EXPECT_FALSE(player_.Calls()[2].ok);
}

TEST_F(SimMediaPlayerTest, AFileOnDiskIsAPieceOfTheDefaultLength) {
  std::filesystem::path file = std::filesystem::temp_directory_path() / "sim_player_piece.mp3";
  // The content is no sound at all; the simulated player accepts the file anyway.
  std::ofstream(file) << "x";
  EXPECT_TRUE(player_.Open(file.string()));
  player_.Play();
  clock_.RunFor(3000);
  EXPECT_EQ(player_.State(), kMediaStopped);
  std::filesystem::remove(file);
  EXPECT_FALSE(player_.Open(std::filesystem::temp_directory_path().string()));  // a folder
}

TEST_F(SimMediaPlayerTest, VolumeKeepsAcrossOpensAndIgnoresValuesOutOfRange) {
  struct Case {
    int left, right, wantLeft, wantRight;
  } cases[] = {
      {50, 50, 50, 50}, {0, 100, 0, 100}, {150, 30, 0, 30}, {-1, 101, 0, 30}, {100, -5, 100, 30}};
  // The cases build on each other: 150 leaves the left channel at the 0 set before, and -5 leaves
  // the right one at 30.
  for (const Case& c : cases) {
    player_.SetVolume(c.left, c.right);
    EXPECT_EQ(player_.Left(), c.wantLeft) << c.left << "," << c.right;
    EXPECT_EQ(player_.Right(), c.wantRight) << c.left << "," << c.right;
  }
  player_.Open("/bells/b.mp3");
  player_.Play();
  clock_.RunFor(1000);
  player_.SetVolume(50, 50);
  clock_.RunFor(1000);
  std::vector<SimMediaPlayer::Span> spans = player_.Sounded();
  // Changing the volume during play closes one span and starts the next at the same moment, so
  // each span has a single volume.
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].left, 100);
  EXPECT_EQ(spans[0].right, 30);
  EXPECT_EQ(spans[1].left, 50);
  EXPECT_EQ(spans[1].fromMs, spans[0].toMs);
}

}  // namespace
}  // namespace tvplat::sim
