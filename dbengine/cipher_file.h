// The page cipher of password-protected files: RC4 keyed per 4096-byte page from the password,
// so that any byte range can be read or written at any position.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/engine_file.h"

namespace tvdb {

constexpr int kCipherPageSize = 4096;
constexpr int kDigestChars = 32;

struct Rc4State {
  uint8_t s[256] = {};
  uint8_t i = 0, j = 0;
};

struct CipherKeySet {
  char digest[kDigestChars + 1] = {};  // empty set: digest[0] == 0
  Rc4State rc4;
  bool Empty() const { return digest[0] == 0; }
};

Rc4State Rc4Schedule(const uint8_t* key, int length);
void Rc4Skip(Rc4State& state, int n);
void Rc4Xor(Rc4State& state, uint8_t* buffer, int n);
// Writes the next n output bytes of the stream.
void Rc4Output(Rc4State& state, uint8_t* out, int n);

// MD5 of the bytes as 32 lower-case hex digits, digest bytes from the last to the first.
std::string PasswordDigest(const char* text, int length);

// The key set of a password: its RC4 schedule and digest; the empty set for no password.
CipherKeySet KeySetFor(const std::string& password);

// What the cipher derives from a key set, kept so that bytes cost the same at any offset and a
// byte's key stream is made once: the page words (the password's own stream, generated as far
// as the furthest page used and resumable from there) and, for the pages used last, the key
// stream made so far and the page stream where it stopped. Holds key material: wiped at the end.
class PageStreams {
 public:
  explicit PageStreams(const CipherKeySet& keys);
  ~PageStreams();
  PageStreams(const PageStreams&) = delete;
  PageStreams& operator=(const PageStreams&) = delete;

  // Enciphers or deciphers (the same operation) n bytes that lie at a file position.
  void Apply(uint64_t position, uint8_t* buffer, int n, int plainPrefix);

 private:
  static constexpr int kCachedPages = 8;
  struct Page {
    uint64_t number = 0;
    uint64_t lastUse = 0;  // 0: the slot is free
    Rc4State next;         // the page stream after the `made` bytes of stream
    int made = 0;
    uint8_t stream[kCipherPageSize];  // the key stream of the page's bytes 0 to made - 1
  };

  uint32_t PageWord(uint64_t page);
  Page& PageFor(uint64_t page);
  void XorWithin(uint64_t page, int offset, uint8_t* buffer, int n);

  char digest_[kDigestChars];
  Rc4State wordStream_;  // the password stream after the last word in words_
  std::vector<uint32_t> words_;
  Page pages_[kCachedPages];
  uint64_t uses_ = 0;
};

// Enciphers or deciphers n bytes that lie at a file position, from the keys alone.
void EncipherPage(uint64_t position, uint8_t* buffer, int n, const CipherKeySet& keys,
                  int plainPrefix);

class CipherFile : public EngineFile {
 public:
  CipherFile(const std::string& password, int prefix) { SetPassword(password, prefix); }
  ~CipherFile() override;

  void SetPassword(const std::string& password, int prefix);
  int PlainPrefix() const { return prefix_; }

  int Read(void* buffer, int n, int* got) override;  // CipherRead
  int Write(const void* buffer, int n) override;     // CipherWrite
  // Also forgets what the cipher derived while the file was open.
  void Close() override;

 private:
  PageStreams& Streams();

  int prefix_ = 0;
  // Reads and writes always use the same key set.
  CipherKeySet keys_;
  std::unique_ptr<PageStreams> streams_;  // made at the first enciphered read or write
};

}  // namespace tvdb
