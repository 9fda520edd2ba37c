/*
 * Plays pieces as arithmetic on virtual time, with no thread or callback to end them. Each
 * MediaDevice call first runs Settle, which brings the state up to the present, and then acts on
 * it. Sound is kept as spans: StartSpan appends one with its planned end, and EndSpan overwrites
 * that end when a stop, a new piece or a volume change cuts it short. Sounded and PlayingAt do not
 * settle, so planned ends are cut at the present there.
 */
#include "platform/sim/sim_media_player.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/sim/sim_runtime.h"

namespace tvplat::sim {

SimMediaPlayer::SimMediaPlayer(const SimRuntime& clock, int defaultLengthMs)
    : clock_(clock), defaultLengthMs_(defaultLengthMs) {}

void SimMediaPlayer::AddPiece(const std::string& nativePath, int lengthMs) {
  pieces_[nativePath] = lengthMs;
}

void SimMediaPlayer::AddBadFile(const std::string& nativePath) {
  pieces_[nativePath] = -1;
}

int64_t SimMediaPlayer::Now() const {
  return clock_.NowMs();
}

// -1 when there is no such piece.
int64_t SimMediaPlayer::LengthOf(const std::string& path) const {
  // A registration wins over the disk, so the -1 of a bad file comes back even when a regular file
  // is there.
  auto it = pieces_.find(path);
  if (it != pieces_.end()) return it->second;
  std::error_code ec;
  if (!path.empty() && std::filesystem::is_regular_file(path, ec)) return defaultLengthMs_;
  return -1;
}

void SimMediaPlayer::Settle() {
  if (!playing_) return;
  // A 10000 ms piece started at 5000 ends at 15000. Noticed only at 60000, its span still closes
  // at 15000.
  int64_t end = playStartMs_ + (lengthMs_ - positionMs_);
  if (Now() < end) return;
  EndSpan(end);
  playing_ = false;
  positionMs_ = lengthMs_;
}

void SimMediaPlayer::EndSpan(int64_t t) {
  if (!spanOpen_) return;
  spans_.back().toMs = t;
  spanOpen_ = false;
}

void SimMediaPlayer::StartSpan(int64_t t) {
  // The end counts from playStartMs_, not t: a volume change at 4000 in a 10000 ms piece started
  // at 0 gives the spans 0-4000 and 4000-10000.
  spans_.push_back(Span{openPath_, t, playStartMs_ + (lengthMs_ - positionMs_), left_, right_});
  spanOpen_ = true;
}

void SimMediaPlayer::Record(Op op, bool ok, const std::string& path, int left, int right) {
  calls_.push_back(Call{op, Now(), path, left, right, ok});
}

bool SimMediaPlayer::Open(const std::string& nativePath) {
  Settle();
  EndSpan(Now());
  playing_ = false;
  positionMs_ = 0;
  int64_t length = LengthOf(nativePath);
  bool ok = length >= 0;
  openPath_ = ok ? nativePath : std::string();
  lengthMs_ = ok ? length : 0;
  Record(Op::Open, ok, nativePath);
  return ok;
}

bool SimMediaPlayer::Play() {
  Settle();
  bool ok = !openPath_.empty();
  if (ok && !playing_) {
    // A piece that ran to its end plays again from its beginning.
    if (positionMs_ >= lengthMs_) positionMs_ = 0;
    playing_ = true;
    playStartMs_ = Now();
    // A piece of length 0 plays only until the next Settle and leaves no span.
    if (lengthMs_ > 0) StartSpan(Now());
  }
  Record(Op::Play, ok);
  return ok;
}

bool SimMediaPlayer::Stop() {
  Settle();
  bool ok = !openPath_.empty();
  EndSpan(Now());
  playing_ = false;
  positionMs_ = 0;
  Record(Op::Stop, ok);
  return ok;
}

int SimMediaPlayer::State() {
  Settle();
  if (openPath_.empty()) return kMediaNothingOpen;
  return playing_ ? kMediaPlaying : kMediaStopped;
}

bool SimMediaPlayer::SetVolume(int left, int right) {
  Settle();
  bool leftOk = left >= 0 && left <= 100;
  bool rightOk = right >= 0 && right <= 100;
  Record(Op::Volume, leftOk || rightOk, {}, left, right);
  if (!leftOk && !rightOk) return false;
  // StartSpan copies left_ and right_, so they change between the two spans. SetVolume(50, -1)
  // changes the left channel only.
  if (spanOpen_) {
    // The rest of the stretch sounds at the new volume.
    EndSpan(Now());
    if (leftOk) left_ = left;
    if (rightOk) right_ = right;
    StartSpan(Now());
  } else {
    if (leftOk) left_ = left;
    if (rightOk) right_ = right;
  }
  return true;
}

std::vector<std::string> SimMediaPlayer::Opens() const {
  std::vector<std::string> paths;
  for (const Call& c : calls_) {
    if (c.op == Op::Open) paths.push_back(c.path);
  }
  return paths;
}

int SimMediaPlayer::CountOf(Op op) const {
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [op](const Call& c) { return c.op == op; }));
}

std::vector<SimMediaPlayer::Span> SimMediaPlayer::Sounded() const {
  std::vector<Span> spans = spans_;
  int64_t now = Now();
  std::vector<Span> out;
  for (Span& s : spans) {
    if (s.fromMs >= now) continue;
    s.toMs = std::min(s.toMs, now);
    // Play and Stop at the same virtual time leave an empty span, which is dropped.
    if (s.toMs > s.fromMs) out.push_back(std::move(s));
  }
  return out;
}

std::string SimMediaPlayer::PlayingAt(int64_t t) const {
  for (const Span& s : Sounded()) {
    if (s.fromMs <= t && t < s.toMs) return s.path;
  }
  return {};
}

}  // namespace tvplat::sim
