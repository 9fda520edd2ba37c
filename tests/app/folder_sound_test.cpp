// A folder bell on the real sound device: the handlers run on the simulated backend with its
// clock kept beside the wall clock, the pieces play through SDL's disk driver, and the test
// judges by the samples that came out.
#include <unistd.h>

#include "platform/sdl/sdl_media_player.h"
#include "tests/app/app_fixture.h"
#include "tests/platform/sound_fixture.h"

namespace tvapp {
namespace {

// The real device, with each open and its result noted.
class OpenLog : public tvplat::MediaDevice {
 public:
  explicit OpenLog(tvplat::MediaDevice& device) : device_(device) {}
  bool Open(const std::string& path) override {
    const bool ok = device_.Open(path);
    opens.emplace_back(path.substr(path.rfind('/') + 1), ok);
    return ok;
  }
  bool Play() override { return device_.Play(); }
  bool Stop() override { return device_.Stop(); }
  int State() override { return device_.State(); }
  bool SetVolume(int left, int right) override { return device_.SetVolume(left, right); }

  std::vector<std::pair<std::string, bool>> opens;

 private:
  tvplat::MediaDevice& device_;
};

// The peak of each stretch of sound, stretches being parted by at least 10 ms of silence.
std::vector<int> SoundPeaks(const tvtest::Capture& out) {
  std::vector<int> peaks;
  size_t quiet = tvtest::kToneRate;
  for (int16_t sample : out.left) {
    const int level = std::abs(static_cast<int>(sample));
    if (level < 50) {
      ++quiet;
      continue;
    }
    if (quiet >= tvtest::kToneRate / 100) peaks.push_back(0);
    quiet = 0;
    peaks.back() = std::max(peaks.back(), level);
  }
  return peaks;
}

class FolderSoundTest : public tvtest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    capture_ = roots_.Folder() + "/out.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", capture_.c_str(), 1);
    device_ = tvplat::sdl::MakeSdlMediaDevice();
    log_ = std::make_unique<OpenLog>(*device_);
    tvplat::InstallMediaDevice(log_.get());
    sim_->SetNow(tvplat::DateTime{2024, 9, 2, 7, 59, 59});
    sim_->RunFor(100);
    StartUp();
  }
  // Virtual time in small steps, each also waited for, so that the pieces play meanwhile.
  void RunAlongTheWallClock(int ms) {
    for (int t = 0; t < ms; t += 20) {
      sim_->RunFor(20);
      ::usleep(20000);
    }
  }

  std::string capture_;
  std::unique_ptr<tvplat::MediaDevice> device_;
  std::unique_ptr<OpenLog> log_;
};

// Of a, b and c, b is no sound at all: a plays, b fails to open, and c plays after it at its own
// level, while the countdown runs on to its end.
TEST_F(FolderSoundTest, AFileThatCannotBeOpenedIsSkippedAndTheNextSounds) {
  const std::string native = tvplat::NativePath("E:\\铃声");
  std::filesystem::create_directories(native);
  tvtest::WriteToneWav(native + "/a-mp3.wav", 0.4, 6000);
  std::ofstream(native + "/b-mp3.wav") << "not a sound\n";
  tvtest::WriteToneWav(native + "/c-mp3.wav", 0.4, 12000);
  SetRow(1, "08:00:00", "E:\\铃声", "3", "目录");
  RunAlongTheWallClock(5500);
  EXPECT_EQ(RemainingSeconds, 0);
  EXPECT_EQ(Period(时钟4), 0);
  tvplat::InstallMediaDevice(nullptr);
  device_.reset();  // closes the device: the capture is complete

  ASSERT_GE(log_->opens.size(), 3u);
  using Open = std::pair<std::string, bool>;
  EXPECT_EQ(log_->opens[0], Open("a-mp3.wav", true));
  EXPECT_EQ(log_->opens[1], Open("b-mp3.wav", false));
  EXPECT_EQ(log_->opens[2], Open("c-mp3.wav", true));
  // What came out: a at its level, then, after a pause, c at its own.
  const std::vector<int> peaks = SoundPeaks(tvtest::Capture::Read(capture_));
  ASSERT_GE(peaks.size(), 2u);
  EXPECT_NEAR(peaks[0], 6000, 2);
  EXPECT_NEAR(peaks[1], 12000, 2);
}

}  // namespace
}  // namespace tvapp
