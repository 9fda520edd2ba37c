// Test tones written on the spot and the raw PCM that SDL's disk driver wrote, shared by the
// sound device's tests and its benchmark. The device plays 44.1 kHz 16-bit stereo.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tvtest {

constexpr int kToneRate = 44100;

inline void PutLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A stereo sine of `hz` with peak `amplitude` on both channels, as a WAV file.
inline void WriteToneWav(const std::string& path, double seconds, int amplitude, int hz = 441) {
  const uint32_t frames = static_cast<uint32_t>(seconds * kToneRate);
  std::string pcm;
  for (uint32_t i = 0; i < frames; ++i) {
    auto s = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / kToneRate)));
    PutLE(pcm, static_cast<uint16_t>(s), 2);
    PutLE(pcm, static_cast<uint16_t>(s), 2);
  }
  std::string out = "RIFF";
  PutLE(out, 36 + pcm.size(), 4);
  out += "WAVEfmt ";
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);  // PCM
  PutLE(out, 2, 2);  // channels
  PutLE(out, kToneRate, 4);
  PutLE(out, kToneRate * 4, 4);
  PutLE(out, 4, 2);
  PutLE(out, 16, 2);
  out += "data";
  PutLE(out, pcm.size(), 4);
  out += pcm;
  std::ofstream(path, std::ios::binary) << out;
}

// One note of about `seconds` on the piano, as a standard MIDI file.
inline void WriteNoteMidi(const std::string& path, double seconds) {
  const uint32_t ticks = static_cast<uint32_t>(seconds * 96 * 2);  // 96 per beat, 120 bpm
  std::string track;
  track += std::string("\x00\x90\x45\x64", 4);  // note on, A4
  for (int shift = 21; shift > 0; shift -= 7) {
    if (ticks >> shift) track.push_back(static_cast<char>(0x80 | ((ticks >> shift) & 0x7F)));
  }
  track.push_back(static_cast<char>(ticks & 0x7F));
  track += std::string("\x80\x45\x40", 3);  // note off
  track += std::string("\x00\xFF\x2F\x00", 4);
  std::string out = "MThd";
  out += std::string("\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 10);
  out += "MTrk";
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((track.size() >> (8 * i)) & 0xFF));
  out += track;
  std::ofstream(path, std::ios::binary) << out;
}

// The samples of a raw 16-bit stereo capture.
struct Capture {
  std::vector<int16_t> left, right;

  static Capture Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Capture c;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      auto sample = [&](size_t at) {
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                    (static_cast<uint8_t>(bytes[at + 1]) << 8));
      };
      c.left.push_back(sample(i));
      c.right.push_back(sample(i + 2));
    }
    return c;
  }
  size_t Frames() const { return left.size(); }
  // The first frame in which either channel is not silent; Frames() when there is none.
  size_t Onset() const {
    for (size_t i = 0; i < left.size(); ++i) {
      if (left[i] != 0 || right[i] != 0) return i;
    }
    return left.size();
  }
  static int Peak(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
  }
  int LeftPeak() const { return Peak(left); }
  int RightPeak() const { return Peak(right); }
};

}  // namespace tvtest
