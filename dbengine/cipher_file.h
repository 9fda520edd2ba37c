// The page cipher of password-protected files: RC4 keyed per 4096-byte page from the password,
// so that any byte range can be read or written at any position.
#pragma once

#include <cstdint>
#include <string>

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

// MD5 of the bytes as 32 lower-case hex digits, digest bytes from the last to the first.
std::string PasswordDigest(const char* text, int length);

// The key set of a password: its RC4 schedule and digest; the empty set for no password.
CipherKeySet KeySetFor(const std::string& password);

// Enciphers or deciphers (the same operation) n bytes that lie at a file position.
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

 private:
  int prefix_ = 0;
  // Reads and writes always use the same key set.
  CipherKeySet keys_;
};

}  // namespace tvdb
