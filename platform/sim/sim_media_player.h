// The test player: pieces play on the simulated runtime's virtual clock and end by
// themselves after their length, so a test can ask what was sounding at any virtual time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/media_player.h"

namespace tvplat::sim {

class SimRuntime;

class SimMediaPlayer : public MediaDevice {
 public:
  enum class Op { Open, Play, Stop, Volume };
  // One call the program made, with its virtual time and its result.
  struct Call {
    Op op = Op::Open;
    int64_t atMs = 0;
    std::string path;         // Open: the native path asked for
    int left = 0, right = 0;  // Volume: the values asked for
    bool ok = false;
  };
  // A stretch of sound: one piece at one volume from `fromMs` up to (not including) `toMs`.
  struct Span {
    std::string path;
    int64_t fromMs = 0, toMs = 0;
    int left = 100, right = 100;
  };

  // The clock must outlive the player. Pieces are `defaultLengthMs` long unless registered.
  explicit SimMediaPlayer(const SimRuntime& clock, int defaultLengthMs = 10000);

  // A piece that exists whether or not a file is there. Any regular file is a piece too.
  void AddPiece(const std::string& nativePath, int lengthMs);
  // A path that never opens, file or not: an empty file, a cut-off one, a text.
  void AddBadFile(const std::string& nativePath);
  void SetDefaultLength(int ms) { defaultLengthMs_ = ms; }

  // MediaDevice
  bool Open(const std::string& nativePath) override;
  bool Play() override;
  bool Stop() override;
  int State() override;
  bool SetVolume(int left, int right) override;

  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<std::string> Opens() const;  // the paths of every open, failed ones too
  int CountOf(Op op) const;
  // Every stretch of sound so far, in time order (the current one cut at now).
  std::vector<Span> Sounded() const;
  // The piece sounding at virtual time t (up to now), or the empty text.
  std::string PlayingAt(int64_t t) const;
  const std::string& OpenPath() const { return openPath_; }
  int Left() const { return left_; }
  int Right() const { return right_; }

 private:
  int64_t Now() const;
  int64_t LengthOf(const std::string& path) const;
  void Settle();            // a piece that ran to its end is stopped at its end
  void EndSpan(int64_t t);  // closes the stretch now sounding, if any
  void StartSpan(int64_t t);
  void Record(Op op, bool ok, const std::string& path = {}, int left = 0, int right = 0);

  const SimRuntime& clock_;
  int defaultLengthMs_;
  std::map<std::string, int> pieces_;
  std::vector<Call> calls_;
  std::vector<Span> spans_;
  bool spanOpen_ = false;
  std::string openPath_;  // empty: nothing open
  int64_t lengthMs_ = 0;
  int64_t positionMs_ = 0;  // where the piece stands while it does not play
  bool playing_ = false;
  int64_t playStartMs_ = 0;  // virtual time at which the piece stood at positionMs_ and played
  int left_ = 100, right_ = 100;
};

}  // namespace tvplat::sim
