// The built-in bell files are real MP3 files that the sound device plays: the five bells
// ring for 8 to 15 seconds, the two tunes for longer, all of them loud and unclipped.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/sdl/sdl_media_player.h"
#include "tests/platform/sound_fixture.h"

namespace tvplat::sdl {
namespace {

struct Bell {
  const char* name;
  double shortest, longest;  // seconds of sound
};

class BellFilesTest : public ::testing::TestWithParam<Bell> {};

TEST_P(BellFilesTest, PlaysForItsLengthAtFullLevel) {
  char tmpl[] = "/tmp/tollvane-bells-XXXXXX";
  const std::string folder = ::mkdtemp(tmpl);
  const std::string capture = folder + "/out.raw";
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", "0", 1);  // as fast as the mixer goes
  {
    std::unique_ptr<MediaDevice> device = MakeSdlMediaDevice();
    ASSERT_TRUE(device->Open(std::string(TOLLVANE_BELL_DIR "/") + GetParam().name));
    ASSERT_TRUE(device->Play());
    for (int i = 0; i < 3000 && device->State() == kMediaPlaying; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(device->State(), kMediaStopped);
  }
  tvtest::Capture out = tvtest::Capture::Read(capture);
  std::filesystem::remove_all(folder);
  size_t last = out.Frames();
  while (last > 0 && out.left[last - 1] == 0) --last;
  const double seconds = static_cast<double>(last - out.Onset()) / tvtest::kToneRate;
  EXPECT_GE(seconds, GetParam().shortest);
  EXPECT_LE(seconds, GetParam().longest);
  EXPECT_GT(out.LeftPeak(), 24000);
  EXPECT_LT(out.LeftPeak(), 32000);
  EXPECT_EQ(out.left, out.right);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, BellFilesTest,
                         ::testing::Values(Bell{"上课铃声.mp3", 8, 15}, Bell{"下课铃声.mp3", 8, 15},
                                           Bell{"放学铃声.mp3", 8, 15}, Bell{"课间操.mp3", 8, 15},
                                           Bell{"眼保操.mp3", 8, 15},
                                           Bell{"中华人民共和国国歌.mp3", 30, 90},
                                           Bell{"团结友谊进行曲.mp3", 30, 90}));

}  // namespace
}  // namespace tvplat::sdl
