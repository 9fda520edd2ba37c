// What the fuzz harnesses share: reading their input, a folder for the files they make, and
// the failure that libFuzzer (or the corpus replay) reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "aux_index_fixture.h"
#include "data_file_fixture.h"

namespace tvdb::fuzz {

using fixture::Bytes;

// A broken promise of the engine: reported with its reason, then the process aborts.
#define FUZZ_CHECK(condition, ...)                                 \
  do {                                                             \
    if (!(condition)) {                                            \
      std::fprintf(stderr, "fuzz check failed: %s\n", #condition); \
      std::fprintf(stderr, "" __VA_ARGS__);                        \
      std::fprintf(stderr, "\n");                                  \
      std::abort();                                                \
    }                                                              \
  } while (0)

// The input, taken from the front; past its end every read gives zeros.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  // Little-endian; each part is read in a statement of its own, as the operands of one
  // expression may be evaluated in either order.
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  // A length-prefixed part, cut short where the input ends.
  Bytes Section() {
    const uint32_t wanted = U32();
    const size_t n = std::min<size_t>(wanted, size_ - std::min(at_, size_));
    Bytes b(data_ + at_, data_ + at_ + n);
    at_ += n;
    return b;
  }
  Bytes Rest() {
    Bytes b(data_ + std::min(at_, size_), data_ + size_);
    at_ = size_;
    return b;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The writer's side of a FuzzInput, for the seed corpus.
struct FuzzOutput {
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
  void Section(const Bytes& b) {
    U32(static_cast<uint32_t>(b.size()));
    Raw(b);
  }
  void Raw(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  Bytes bytes;
};

// The harness: one input, run through the engine, its promises checked.
void FuzzOne(FuzzInput& in);

// One folder for the whole run; each input overwrites the files of the last.
inline const fixture::TempDir& Folder() {
  static fixture::TempDir dir;
  return dir;
}

// The bytes of an image as stored: enciphered past its plain prefix when there is a password.
// The cipher is a stream over the file position, so the same call deciphers.
inline Bytes Enciphered(Bytes image, const std::string& password, int plainPrefix) {
  if (!password.empty())
    EncipherPage(0, image.data(), static_cast<int>(image.size()), fixture::KeysFor(password),
                 plainPrefix);
  return image;
}

}  // namespace tvdb::fuzz
