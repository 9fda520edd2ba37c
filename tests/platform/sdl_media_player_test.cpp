// The real sound device, judged by the samples it handed to SDL's disk driver. The disk
// driver writes at the pace of a real device, so the tones are short.
#include "platform/sdl/sdl_media_player.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/platform/sound_fixture.h"

namespace tvplat::sdl {
namespace {

using namespace std::chrono_literals;
using tvtest::Capture;

constexpr int kAmplitude = 16000;

class SdlMediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tollvane-sound-XXXXXX";
    folder_ = ::mkdtemp(tmpl);
    capture_ = folder_ + "/out.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture_.c_str(), 1);
    tone_ = folder_ + "/tone.wav";
    tvtest::WriteToneWav(tone_, 0.3, kAmplitude);
    device_ = MakeSdlMediaDevice();
  }
  void TearDown() override {
    device_.reset();
    std::filesystem::remove_all(folder_);
  }
  // Waits (at most a few seconds) until the piece no longer plays.
  int StateAfterEnd() {
    for (int i = 0; i < 300 && device_->State() == kMediaPlaying; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return device_->State();
  }
  // Plays the tone to its end and reads what came out.
  Capture PlayTone() {
    EXPECT_TRUE(device_->Open(tone_));
    EXPECT_TRUE(device_->Play());
    EXPECT_EQ(StateAfterEnd(), kMediaStopped);
    device_.reset();  // closes the device: the capture is complete
    return Capture::Read(capture_);
  }

  std::string folder_, capture_, tone_;
  std::unique_ptr<MediaDevice> device_;
};

TEST_F(SdlMediaPlayerTest, SilentUntilPlayThenThePiecesLevel) {
  ASSERT_TRUE(device_->Open(tone_));
  EXPECT_EQ(device_->State(), kMediaStopped);
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(device_->Play());
  EXPECT_EQ(device_->State(), kMediaPlaying);
  EXPECT_EQ(StateAfterEnd(), kMediaStopped);  // ended by itself
  device_.reset();
  Capture out = Capture::Read(capture_);
  EXPECT_GT(out.Onset(), static_cast<size_t>(0.15 * tvtest::kToneRate)) << "sound before Play";
  EXPECT_LT(out.Onset(), out.Frames());
  EXPECT_NEAR(out.LeftPeak(), kAmplitude, 2);
  EXPECT_NEAR(out.RightPeak(), kAmplitude, 2);
}

TEST_F(SdlMediaPlayerTest, VolumeScalesEachChannelsAmplitude) {
  struct Case {
    int left, right;
    int wantLeft, wantRight;
  } cases[] = {
      {50, 50, kAmplitude / 2, kAmplitude / 2},
      {0, 100, 0, kAmplitude},
      {100, 0, kAmplitude, 0},
      {50, 150, kAmplitude / 2, kAmplitude},  // 150 leaves the right channel at 100
      {30, 70, kAmplitude * 30 / 100, kAmplitude * 70 / 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.right);
    device_ = MakeSdlMediaDevice();
    // Set before the open: a newly opened piece keeps the player's volume.
    EXPECT_TRUE(device_->SetVolume(c.left, c.right));
    Capture out = PlayTone();
    EXPECT_NEAR(out.LeftPeak(), c.wantLeft, 2);
    EXPECT_NEAR(out.RightPeak(), c.wantRight, 2);
  }
}

TEST_F(SdlMediaPlayerTest, VolumeOutOfRangeOnBothIsIgnored) {
  EXPECT_TRUE(device_->SetVolume(50, 50));
  EXPECT_FALSE(device_->SetVolume(-1, 101));
  Capture out = PlayTone();
  EXPECT_NEAR(out.LeftPeak(), kAmplitude / 2, 2);
  EXPECT_NEAR(out.RightPeak(), kAmplitude / 2, 2);
}

TEST_F(SdlMediaPlayerTest, StopStopsAndRewinds) {
  tvtest::WriteToneWav(tone_, 5, kAmplitude);
  ASSERT_TRUE(device_->Open(tone_));
  ASSERT_TRUE(device_->Play());
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(device_->Stop());
  EXPECT_EQ(device_->State(), kMediaStopped);
  std::this_thread::sleep_for(200ms);
  size_t stoppedAt = Capture::Read(capture_).Frames();
  ASSERT_TRUE(device_->Play());
  EXPECT_EQ(device_->State(), kMediaPlaying);
  std::this_thread::sleep_for(200ms);
  device_.reset();
  Capture out = Capture::Read(capture_);
  // Silence between the stop and the second play, and the second play starts the sine over:
  // its first sound after the gap is the sine's first step up from zero.
  size_t second = stoppedAt;
  while (second < out.Frames() && out.left[second] == 0) ++second;
  ASSERT_LT(second, out.Frames());
  EXPECT_NEAR(out.left[second], kAmplitude * std::sin(2 * M_PI * 441 / tvtest::kToneRate), 2);
  for (size_t i = stoppedAt - 2000; i < stoppedAt; ++i) ASSERT_EQ(out.left[i], 0) << i;
}

TEST_F(SdlMediaPlayerTest, NothingOpenAfterAFailedOpen) {
  std::string text = folder_ + "/notes.mp3";
  std::ofstream(text) << "this is a list of bells, not a sound\n";
  std::string noise = folder_ + "/noise.wav";
  std::ofstream(noise) << std::string(4096, '\x5a');
  EXPECT_EQ(device_->State(), kMediaNothingOpen);
  for (const std::string& path : {folder_ + "/missing.mp3", text, noise, folder_}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(device_->Open(tone_));
    ASSERT_TRUE(device_->Play());
    EXPECT_FALSE(device_->Open(path));  // closes the tone too
    EXPECT_EQ(device_->State(), kMediaNothingOpen);
    EXPECT_FALSE(device_->Play());
    EXPECT_FALSE(device_->Stop());
    EXPECT_EQ(device_->State(), kMediaNothingOpen);
  }
}

TEST_F(SdlMediaPlayerTest, MidiPlaysThroughTheBuiltInSynthesizer) {
  std::string midi = folder_ + "/note.mid";
  tvtest::WriteNoteMidi(midi, 0.4);
  ASSERT_TRUE(device_->Open(midi));
  ASSERT_TRUE(device_->Play());
  EXPECT_EQ(StateAfterEnd(), kMediaStopped);
  device_.reset();
  EXPECT_GT(Capture::Read(capture_).LeftPeak(), 500);
}

TEST_F(SdlMediaPlayerTest, VolumeSurvivesTheIdleDeviceClosing) {
  device_->SetVolume(50, 50);
  ASSERT_TRUE(device_->Open(tone_));
  ASSERT_TRUE(device_->Play());
  ASSERT_EQ(StateAfterEnd(), kMediaStopped);
  std::this_thread::sleep_for(2600ms);         // idle: the device closes
  EXPECT_EQ(device_->State(), kMediaStopped);  // the piece is still open
  ASSERT_TRUE(device_->Play());                // opens the device again (a new capture)
  EXPECT_EQ(StateAfterEnd(), kMediaStopped);
  device_.reset();
  Capture out = Capture::Read(capture_);
  EXPECT_LT(out.Onset(), out.Frames());
  EXPECT_NEAR(out.LeftPeak(), kAmplitude / 2, 2);
}

TEST_F(SdlMediaPlayerTest, WithoutADeviceEveryOpenFailsWithOneLine) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  for (int bell = 0; bell < 3; ++bell) {
    EXPECT_FALSE(device_->Open(tone_));
    EXPECT_EQ(device_->State(), kMediaNothingOpen);
    EXPECT_FALSE(device_->Play());
    EXPECT_TRUE(device_->SetVolume(50, 50));
  }
  EXPECT_FALSE(device_->Open(folder_ + "/missing.mp3"));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("no sound device"), std::string::npos) << said;
  // The device appears: the next bell plays, at the volume set meanwhile.
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  Capture out = PlayTone();
  EXPECT_NEAR(out.LeftPeak(), kAmplitude / 2, 2);
}

}  // namespace
}  // namespace tvplat::sdl
