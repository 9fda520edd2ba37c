// SDL2_mixer maps almost one to one onto the player: Mix_LoadMUS opens, Mix_PlayMusic plays,
// Mix_HaltMusic stops, Mix_PlayingMusic tells whether it still sounds. What it does not do by
// itself:
// - Idle cost. An open SDL audio device runs its mixing thread and feeds the sound server
//   silence for ever, paused or not. So the device is closed once nothing has sounded for a
//   short while (a small thread watches), and opened again by the next piece. A piece left
//   open meanwhile is loaded again when it is played.
// - Volume per channel in percent. Mix_VolumeMusic has 128 steps and Mix_SetPanning 255, so
//   most percentages land between two steps (50 % of one channel would be 128/255). A small
//   effect on the post-mix channel scales each channel by exactly left/100 and right/100.
// - No device. Every open fails while no device opens, with one line on standard error per
//   outage; each open tries again, so a device that appears later is used by the next bell.
#include "platform/sdl/sdl_media_player.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace tvplat::sdl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
// 512 frames are 11.6 ms: a piece starts sounding within one buffer of Play.
constexpr int kBufferFrames = 512;
// How long the device stays open after the last sound; long enough for a loop or the next
// file of a folder to follow without reopening it.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr auto kWatchPeriod = std::chrono::milliseconds(250);

// ALSA writes a screenful of its own at every failed attempt; Report says it in one line.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

bool InRange(int v) {
  return v >= 0 && v <= 100;
}

class SdlMediaPlayer final : public MediaDevice {
 public:
  SdlMediaPlayer();
  ~SdlMediaPlayer() override;
  bool Open(const std::string& nativePath) override;
  bool Play() override;
  bool Stop() override;
  int State() override;
  bool SetVolume(int left, int right) override;

 private:
  bool EnsureDevice();
  void CloseDevice();
  static void ScaleChannels(int channel, void* stream, int length, void* self);
  void Report(const char* why);
  void Touch() { lastSound_ = Clock::now(); }
  void Watch();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread watcher_;
  bool quit_ = false;
  bool deviceOpen_ = false;
  bool reported_ = false;
  Mix_Music* music_ = nullptr;
  std::string path_;  // the open piece; empty when nothing is open
  Clock::time_point lastSound_;
  std::atomic<int> left_{100}, right_{100};  // read by the mixing thread
};

SdlMediaPlayer::SdlMediaPlayer() {
  // The program has its own signal handling; SDL must not turn Ctrl-C into an event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // FluidSynth reports the end of a piece seconds late; the built-in Timidity does not.
  setenv("SDL_MIXER_DISABLE_FLUIDSYNTH", "1", 0);
  snd_lib_error_set_handler(QuietAlsa);
}

SdlMediaPlayer::~SdlMediaPlayer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    CloseDevice();
  }
  wake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void SdlMediaPlayer::Report(const char* why) {
  if (reported_) return;
  reported_ = true;
  std::fprintf(stderr, "tollvane: no sound device, bells ring in silence: %s\n", why);
}

bool SdlMediaPlayer::EnsureDevice() {
  if (deviceOpen_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
    Report(SDL_GetError());
    return false;
  }
  Mix_Init(MIX_INIT_MP3 | MIX_INIT_MID);
  if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, kBufferFrames, nullptr, 0) < 0) {
    Report(Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  deviceOpen_ = true;
  reported_ = false;
  Mix_RegisterEffect(MIX_CHANNEL_POST, ScaleChannels, nullptr, this);
  Touch();
  if (!watcher_.joinable()) watcher_ = std::thread([this] { Watch(); });
  wake_.notify_all();
  return true;
}

void SdlMediaPlayer::CloseDevice() {
  if (!deviceOpen_) return;
  Mix_HaltMusic();
  if (music_) Mix_FreeMusic(music_);
  music_ = nullptr;
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  deviceOpen_ = false;
}

// Closes the device once nothing has sounded for kLinger; sleeps while it is closed.
void SdlMediaPlayer::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (!deviceOpen_) {
      wake_.wait(lock);
      continue;
    }
    if (music_ && Mix_PlayingMusic()) {
      Touch();
    } else if (Clock::now() - lastSound_ >= kLinger) {
      CloseDevice();
      continue;
    }
    wake_.wait_for(lock, kWatchPeriod);
  }
}

// The device plays 16-bit stereo (the open allows no other format).
void SdlMediaPlayer::ScaleChannels(int, void* stream, int length, void* self) {
  auto* player = static_cast<SdlMediaPlayer*>(self);
  const int left = player->left_.load(std::memory_order_relaxed);
  const int right = player->right_.load(std::memory_order_relaxed);
  if (left == 100 && right == 100) return;
  auto* samples = static_cast<Sint16*>(stream);
  const int count = length / static_cast<int>(sizeof(Sint16));
  for (int i = 0; i + 1 < count; i += 2) {
    samples[i] = static_cast<Sint16>(samples[i] * left / 100);
    samples[i + 1] = static_cast<Sint16>(samples[i + 1] * right / 100);
  }
}

bool SdlMediaPlayer::Open(const std::string& nativePath) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (music_) {
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
  }
  path_.clear();
  if (!EnsureDevice()) return false;
  Touch();
  music_ = Mix_LoadMUS(nativePath.c_str());
  if (!music_) return false;
  path_ = nativePath;
  return true;
}

bool SdlMediaPlayer::Play() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path_.empty()) return false;
  if (music_ && Mix_PlayingMusic()) return true;
  if (!music_) {
    // The device was closed while the piece stood still.
    if (!EnsureDevice() || !(music_ = Mix_LoadMUS(path_.c_str()))) {
      path_.clear();
      return false;
    }
  }
  // Stopped or at its end, the piece stands at its beginning.
  bool ok = Mix_PlayMusic(music_, 0) == 0;
  Touch();
  wake_.notify_all();
  return ok;
}

bool SdlMediaPlayer::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path_.empty()) return false;
  if (music_) Mix_HaltMusic();
  Touch();
  return true;
}

int SdlMediaPlayer::State() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path_.empty()) return kMediaNothingOpen;
  return music_ && Mix_PlayingMusic() ? kMediaPlaying : kMediaStopped;
}

bool SdlMediaPlayer::SetVolume(int left, int right) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!InRange(left) && !InRange(right)) return false;
  if (InRange(left)) left_ = left;
  if (InRange(right)) right_ = right;
  return true;
}

}  // namespace

std::unique_ptr<MediaDevice> MakeSdlMediaDevice() {
  return std::make_unique<SdlMediaPlayer>();
}

}  // namespace tvplat::sdl
