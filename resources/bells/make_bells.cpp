// Makes the seven built-in bell files: chimes and tunes of this project's own composition,
// synthesised here and encoded as MP3, so that no recording from elsewhere ships with the
// program. A school replaces any of them with its own recording under the same name.
//   tollvane_make_bells OUTDIR
#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// One partial of a timbre: frequency ratio, relative level, decay time in seconds (struck
// sounds) or slow fade (held ones).
struct Partial {
  double ratio, level, decay;
};

struct Voice {
  std::vector<Partial> partials;
  double attack;   // seconds
  double release;  // held notes only
  bool struck;     // rings out by itself, whatever the written length
};

// A bell: hum, prime, minor third, fifth, nominal and upper partials, the high ones dying first.
const Voice kBell{{{0.5, 0.30, 3.5},
                   {1.0, 1.00, 2.4},
                   {1.19, 0.40, 1.9},
                   {1.5, 0.25, 1.5},
                   {2.0, 0.55, 1.2},
                   {2.52, 0.22, 0.8},
                   {3.0, 0.18, 0.6},
                   {4.07, 0.10, 0.35}},
                  0.003,
                  0.0,
                  true};
const Voice kSoftChime{{{1.0, 1.0, 2.6}, {2.0, 0.25, 1.2}, {3.0, 0.08, 0.6}}, 0.03, 0.0, true};
const Voice kMarimba{{{1.0, 1.0, 0.55}, {3.93, 0.35, 0.12}, {9.8, 0.08, 0.04}}, 0.002, 0.0, true};
const Voice kBrass{
    {{1, 1.0, 8}, {2, 0.6, 8}, {3, 0.42, 8}, {4, 0.3, 8}, {5, 0.2, 8}, {6, 0.13, 8}, {7, 0.08, 8}},
    0.04,
    0.12,
    false};
const Voice kOrgan{{{1, 1.0, 20}, {2, 0.35, 20}, {3, 0.12, 20}}, 0.15, 0.35, false};
const Voice kBass{{{1, 1.0, 3}, {2, 0.45, 3}, {3, 0.15, 3}}, 0.015, 0.08, false};

double Frequency(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// "C5", "F#4", "Bb3" as a MIDI note number.
int NoteNumber(const std::string& name) {
  static const std::map<char, int> steps{{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                         {'G', 7}, {'A', 9}, {'B', 11}};
  int n = steps.at(name[0]);
  size_t at = 1;
  if (name[at] == '#') n++, at++;
  if (name[at] == 'b') n--, at++;
  return n + 12 * (std::stoi(name.substr(at)) + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::istringstream in(text);
  std::vector<std::string> parts;
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

class Track {
 public:
  void Note(const Voice& v, int midi, double start, double seconds, double level) {
    const double f = Frequency(midi);
    double longest = 0;
    for (const Partial& p : v.partials) longest = std::max(longest, p.decay);
    // A struck note rings until about -40 dB.
    const double length = v.struck ? 4.6 * longest : seconds + v.release;
    const size_t first = static_cast<size_t>(start * kRate);
    const size_t count = static_cast<size_t>(length * kRate);
    if (samples_.size() < first + count) samples_.resize(first + count);
    std::vector<double> envelope(count);
    for (size_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / kRate;
      envelope[i] = level * std::min(1.0, t / v.attack);
      if (!v.struck && t > seconds) envelope[i] *= std::max(0.0, 1 - (t - seconds) / v.release);
    }
    for (const Partial& p : v.partials) {
      const double w = 2 * kPi * p.ratio * f / kRate;
      if (w >= kPi) continue;
      // A decaying sine by rotation: one multiply a sample instead of a sin and an exp.
      const double shrink = std::exp(-1.0 / (p.decay * kRate));
      const double c = std::cos(w) * shrink, s = std::sin(w) * shrink;
      double re = p.level, im = 0;
      for (size_t i = 0; i < count; ++i) {
        samples_[first + i] += static_cast<float>(envelope[i] * im);
        const double next = re * c - im * s;
        im = re * s + im * c;
        re = next;
      }
    }
  }

  // A drum stroke: a decaying low tone under a burst of noise (snare) or without (timpani).
  void Drum(double start, double level, double pitch, double noise) {
    const size_t first = static_cast<size_t>(start * kRate);
    const size_t count = static_cast<size_t>(0.6 * kRate);
    if (samples_.size() < first + count) samples_.resize(first + count);
    for (size_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(i) / kRate;
      seed_ = seed_ * 1664525u + 1013904223u;
      const double white = static_cast<double>(seed_ >> 8) / (1u << 24) * 2 - 1;
      const double body = std::exp(-t / 0.18) * std::sin(2 * kPi * pitch * t);
      samples_[first + i] +=
          static_cast<float>(level * (body + noise * white * std::exp(-t / 0.06)));
    }
  }

  // A score: notes "C5:1" (name, beats), rests "R:2", chords "C4+E4+G4:4"; '|' marks bars.
  // Returns the time after the last note.
  double Play(const Voice& v, const std::string& score, double bpm, double start, double level) {
    std::istringstream in(score);
    std::string token;
    double t = start;
    while (in >> token) {
      if (token == "|") continue;
      const size_t colon = token.find(':');
      const double beats = std::stod(token.substr(colon + 1));
      const double seconds = beats * 60 / bpm;
      for (const std::string& name : Split(token.substr(0, colon), '+')) {
        if (name != "R") Note(v, NoteNumber(name), t, seconds * 0.92, level);
      }
      t += seconds;
    }
    return t;
  }

  // Scaled to a peak of -1 dBFS, ending at `seconds` with a short fade.
  std::vector<int16_t> Finish(double seconds) {
    samples_.resize(static_cast<size_t>(seconds * kRate));
    const size_t fade = kRate / 4;
    for (size_t i = 0; i < fade && i < samples_.size(); ++i) {
      samples_[samples_.size() - 1 - i] *= static_cast<float>(i) / fade;
    }
    float peak = 1e-9f;
    for (float s : samples_) peak = std::max(peak, std::fabs(s));
    std::vector<int16_t> pcm;
    pcm.reserve(samples_.size());
    for (float s : samples_) pcm.push_back(static_cast<int16_t>(std::lround(s / peak * 29000)));
    return pcm;
  }

 private:
  std::vector<float> samples_;
  uint32_t seed_ = 12345;
};

// Chords of the tunes: the triad in the middle register and its root two octaves down.
struct Chord {
  std::string triad;
  std::string root;
};
const std::map<std::string, Chord> kChords{{"C", {"C4+E4+G4", "C2"}},  {"F", {"F3+A3+C4", "F2"}},
                                           {"G", {"G3+B3+D4", "G2"}},  {"Am", {"A3+C4+E4", "A2"}},
                                           {"Dm", {"D4+F4+A4", "D2"}}, {"D", {"D4+F#4+A4", "D2"}},
                                           {"Em", {"E3+G3+B3", "E2"}}};

// One voice playing one score, ringing out for `tail` seconds after its last note.
std::vector<int16_t> Ring(const Voice& v, const std::string& score, double bpm, double tail) {
  Track t;
  return t.Finish(t.Play(v, score, bpm, 0.1, 0.5) + tail);
}

// Class begins: a rising call, twice, the second time closing on a full chord.
std::vector<int16_t> ClassBegins() {
  return Ring(kBell,
              "C5:1 E5:1 G5:1 C6:2 A5:1 F5:1 G5:1 C6:3 | "
              "C5:1 E5:1 G5:1 C6:2 D6:1 B5:1 G5:1 C5+G5+C6+E6:4",
              132, 1.5);
}

// Class ends: a falling, easier call.
std::vector<int16_t> ClassEnds() {
  return Ring(kBell,
              "G5:1 E5:1 D5:1 C5:2 | E5:1 D5:1 A4:1 G4:3 | "
              "G5:1 E5:1 D5:1 C5:2 | D5:1 G4:1 B4:1 C5+G4+E4:4",
              138, 1.5);
}

// School is out: bright rolled arpeggios climbing, twice.
std::vector<int16_t> SchoolOut() {
  Track t;
  const std::string round =
      "C5:.5 E5:.5 G5:.5 C6:1.5 | F5:.5 A5:.5 C6:.5 F6:1.5 | G5:.5 B5:.5 D6:.5 G6:1.5 | "
      "C6+E6+G6:2 R:1 | ";
  double end = t.Play(kBell, round + round, 126, 0.1, 0.45);
  end = t.Play(kBell, "C5+G5+C6+E6+G6:2", 126, end, 0.5);
  return t.Finish(end + 1.0);
}

// Break exercises: a lively marimba figure over a walking bass.
std::vector<int16_t> BreakExercises() {
  Track t;
  const std::string figure =
      "C5:.5 E5:.5 G5:.5 E5:.5 D5:.5 F5:.5 A5:.5 F5:.5 | "
      "E5:.5 G5:.5 C6:.5 G5:.5 C6:1 G5:.5 C5:.5 | ";
  const std::string bass = "C3:1 E3:1 D3:1 F3:1 | E3:1 G3:1 C3:2 | ";
  t.Play(kMarimba, bass + bass + bass, 132, 0.1, 0.45);
  double end = t.Play(kMarimba, figure + figure + figure, 132, 0.1, 0.6);
  end = t.Play(kMarimba, "C5+E5+G5+C6:2", 132, end, 0.6);
  t.Play(kMarimba, "C3:2", 132, end - 2 * 60.0 / 132, 0.45);
  return t.Finish(end + 1.0);
}

// Eye exercises: a slow, soft pentatonic chime.
std::vector<int16_t> EyeExercises() {
  return Ring(kSoftChime, "R:.2 A4:2 E5:2 D5:4 | C5:2 D5:2 E5:4 | A4+E5:4", 104, 0.5);
}

// The tunes: a melody on brass over held chords and a bass, bar by bar.
struct Tune {
  std::string melody;
  std::vector<std::string> chords;  // one a bar
  double bpm;
};

void Accompany(Track& t, const Tune& tune, double start, bool march) {
  const double beat = 60 / tune.bpm;
  for (size_t bar = 0; bar < tune.chords.size(); ++bar) {
    const Chord& c = kChords.at(tune.chords[bar]);
    const double at = start + bar * 4 * beat;
    const int fifth = NoteNumber(c.root) + 7;
    if (march) {
      // Oom-pah: the root and the fifth on the strong beats, the chord on the weak ones.
      for (int b = 0; b < 4; ++b) {
        if (b % 2 == 0) {
          const int bassNote = b == 0 ? NoteNumber(c.root) : fifth;
          t.Note(kBass, bassNote, at + b * beat, 0.8 * beat, 0.5);
          t.Drum(at + b * beat, 0.35, 60, 0.1);
        } else {
          for (const std::string& n : Split(c.triad, '+')) {
            t.Note(kOrgan, NoteNumber(n), at + b * beat, 0.45 * beat, 0.12);
          }
          t.Drum(at + b * beat, 0.2, 180, 0.9);
        }
      }
    } else {
      t.Play(kOrgan, c.triad + ":4", tune.bpm, at, 0.14);
      t.Note(kBass, NoteNumber(c.root), at, 1.9 * beat, 0.45);
      t.Note(kBass, fifth, at + 2 * beat, 1.9 * beat, 0.4);
      if (bar % 4 == 0) t.Drum(at, 0.4, 65, 0.0);
    }
  }
}

std::vector<int16_t> PlayTune(const Tune& tune, bool march) {
  Track t;
  Accompany(t, tune, 0.2, march);
  double end = t.Play(kBrass, tune.melody, tune.bpm, 0.2, 0.32);
  if (!march) t.Drum(end - 4 * 60 / tune.bpm, 0.5, 65, 0.0);
  return t.Finish(end + 1.2);
}

// For the anthem slot: a stately tune in C, sixteen bars.
std::vector<int16_t> StatelyTune() {
  return PlayTune(
      Tune{"C5:1 E5:1 G5:2 | F5:1 E5:1 D5:2 | E5:1 G5:1 C6:1.5 B5:.5 | A5:2 G5:2 | "
           "F5:1 A5:1 G5:1 E5:1 | D5:1 E5:.5 F5:.5 E5:2 | D5:1 G4:1 B4:1 D5:1 | C5:4 | "
           "A5:1 A5:1 G5:1 E5:1 | F5:2 D5:2 | G5:1 G5:1 F5:1 D5:1 | E5:2 C5:2 | "
           "C6:1 B5:1 A5:1 G5:1 | F5:1 E5:1 D5:2 | E5:1 G5:1 D5:1 B4:1 | C5:4",
           {"C", "G", "C", "F", "F", "C", "G", "C", "Am", "Dm", "G", "C", "Am", "Dm", "G", "C"},
           84},
      false);
}

// For the march slot: a march in G, an A part, a B part and the A part again.
std::vector<int16_t> MarchTune() {
  const std::string a =
      "G4:1.5 B4:.5 D5:1 G5:1 | F#5:1 E5:1 D5:2 | E5:1.5 F#5:.5 G5:1 E5:1 | D5:1 B4:1 A4:2 | "
      "G4:1.5 B4:.5 D5:1 G5:1 | A5:1 G5:1 F#5:1 E5:1 | D5:1 E5:.5 F#5:.5 A5:1 F#5:1 | "
      "G5:3 R:1 | ";
  const std::string b =
      "B5:1.5 A5:.5 G5:1 B5:1 | A5:1 G5:1 E5:2 | C5:1.5 D5:.5 E5:1 C5:1 | B4:1 D5:1 G5:2 | "
      "E5:1.5 F#5:.5 G5:1 E5:1 | D5:1 C5:1 B4:1 A4:1 | B4:1 D5:1 A4:1 F#4:1 | G4:3 R:1 | ";
  const std::vector<std::string> ca{"G", "D", "C", "D", "G", "D", "D", "G"};
  const std::vector<std::string> cb{"G", "Em", "C", "G", "C", "D", "D", "G"};
  std::vector<std::string> chords = ca;
  chords.insert(chords.end(), cb.begin(), cb.end());
  chords.insert(chords.end(), ca.begin(), ca.end());
  return PlayTune(Tune{a + b + a, chords, 116}, true);
}

bool WriteMp3(const std::string& path, const std::vector<int16_t>& pcm) {
  lame_global_flags* gf = lame_init();
  lame_set_num_channels(gf, 1);
  lame_set_mode(gf, MONO);
  lame_set_in_samplerate(gf, kRate);
  lame_set_out_samplerate(gf, kRate);
  lame_set_brate(gf, 128);
  lame_set_quality(gf, 5);
  lame_set_write_id3tag_automatic(gf, 0);
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    return false;
  }
  std::vector<unsigned char> mp3(pcm.size() * 5 / 4 + 7200 + 8192);
  std::vector<int16_t> samples(pcm);
  int n = lame_encode_buffer(gf, samples.data(), samples.data(), static_cast<int>(samples.size()),
                             mp3.data(), static_cast<int>(mp3.size()));
  int tail = n < 0 ? -1 : lame_encode_flush(gf, mp3.data() + n, static_cast<int>(mp3.size()) - n);
  std::vector<unsigned char> info(4096);
  size_t infoSize = tail < 0 ? 0 : lame_get_lametag_frame(gf, info.data(), info.size());
  lame_close(gf);
  if (tail < 0) return false;
  // The LAME tag replaces the first frame, so decoders know the length and the encoder delay.
  if (infoSize > 0 && infoSize <= static_cast<size_t>(n + tail)) {
    std::copy(info.begin(), info.begin() + static_cast<long>(infoSize), mp3.begin());
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(mp3.data()), n + tail);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  struct Piece {
    const char* name;
    std::vector<int16_t> (*make)();
  } pieces[] = {{"上课铃声.mp3", ClassBegins},    {"下课铃声.mp3", ClassEnds},
                {"放学铃声.mp3", SchoolOut},      {"课间操.mp3", BreakExercises},
                {"眼保操.mp3", EyeExercises},     {"中华人民共和国国歌.mp3", StatelyTune},
                {"团结友谊进行曲.mp3", MarchTune}};
  for (const Piece& p : pieces) {
    const std::string path = dir + "/" + p.name;
    if (!WriteMp3(path, p.make())) {
      std::fprintf(stderr, "make_bells: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
