#include "dbengine/cipher_file.h"

#include <nettle/md5.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dbengine/errors.h"

namespace tvdb {
namespace {

// The identity permutation every schedule starts from; built once, before its first use.
const Rc4State& Identity() {
  static const Rc4State identity = [] {
    Rc4State s;
    for (int k = 0; k < 256; ++k) s.s[k] = static_cast<uint8_t>(k);
    return s;
  }();
  return identity;
}

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void Wipe(void* p, size_t n) {
  volatile auto* b = static_cast<volatile uint8_t*>(p);
  for (size_t k = 0; k < n; ++k) b[k] = 0;
}

}  // namespace

Rc4State Rc4Schedule(const uint8_t* key, int length) {
  Rc4State st = Identity();
  if (length <= 0) return st;
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + st.s[k] + key[k % length]);
    const uint8_t t = st.s[k];
    st.s[k] = st.s[j];
    st.s[j] = t;
  }
  st.i = 0;
  st.j = 0;
  return st;
}

// The generator with i and j kept in locals (registers) for the length of one call.
template <bool kXor>
inline void Rc4Run(Rc4State& state, uint8_t* buffer, int n) {
  uint8_t* s = state.s;
  uint8_t i = state.i, j = state.j;
  for (int k = 0; k < n; ++k) {
    i = static_cast<uint8_t>(i + 1);
    const uint8_t si = s[i];
    j = static_cast<uint8_t>(j + si);
    const uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    if constexpr (kXor) buffer[k] ^= s[static_cast<uint8_t>(si + sj)];
  }
  state.i = i;
  state.j = j;
}

void Rc4Skip(Rc4State& state, int n) {
  Rc4Run<false>(state, nullptr, n);
}

void Rc4Xor(Rc4State& state, uint8_t* buffer, int n) {
  Rc4Run<true>(state, buffer, n);
}

std::string PasswordDigest(const char* text, int length) {
  struct md5_ctx ctx;
  md5_init(&ctx);
  if (length > 0)
    md5_update(&ctx, static_cast<size_t>(length), reinterpret_cast<const uint8_t*>(text));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(kDigestChars);
  for (int k = MD5_DIGEST_SIZE - 1; k >= 0; --k) {
    out.push_back(kHex[digest[k] >> 4]);
    out.push_back(kHex[digest[k] & 15]);
  }
  return out;
}

// Byte x (x >= prefix) is XORed with output byte 36 + x mod 4096 of RC4 keyed with the
// PageKey of page x div 4096; the page words come from the password's own key stream.
void EncipherPage(uint64_t position, uint8_t* buffer, int n, const CipherKeySet& keys,
                  int plainPrefix) {
  if (n <= 0) return;
  const uint64_t prefix = plainPrefix < 0 ? 0 : static_cast<uint64_t>(plainPrefix);
  if (position < prefix) {
    const uint64_t skip = prefix - position;
    if (skip >= static_cast<uint64_t>(n)) return;
    buffer += skip;
    n -= static_cast<int>(skip);
    position = prefix;
  }
  const uint64_t firstPage = position / kCipherPageSize;
  const int offset = static_cast<int>(position % kCipherPageSize);

  Rc4State w = keys.rc4;
  for (uint64_t left = 4 * firstPage; left > 0;) {
    const int step = left > (1u << 30) ? (1 << 30) : static_cast<int>(left);
    Rc4Skip(w, step);
    left -= static_cast<uint64_t>(step);
  }
  const int words = n / kCipherPageSize + 2;
  std::vector<uint8_t> pageWords(static_cast<size_t>(words) * 4, 0);
  Rc4Xor(w, pageWords.data(), words * 4);

  uint8_t pageKey[40];
  std::memcpy(pageKey + 4, keys.digest, kDigestChars);
  int done = 0;
  for (int q = 0; done < n; ++q) {
    const uint32_t page = static_cast<uint32_t>(firstPage + static_cast<uint64_t>(q));
    const uint8_t* wp = pageWords.data() + 4 * q;
    const uint32_t word =
        wp[0] | (wp[1] << 8) | (wp[2] << 16) | (static_cast<uint32_t>(wp[3]) << 24);
    PutLe32(pageKey, word);
    PutLe32(pageKey + 36, page ^ word);
    Rc4State pw = Rc4Schedule(pageKey, 40);
    const int start = q == 0 ? offset : 0;
    Rc4Skip(pw, 36 + start);
    const int take = std::min(kCipherPageSize - start, n - done);
    Rc4Xor(pw, buffer + done, take);
    done += take;
    Wipe(&pw, sizeof pw);
  }
  Wipe(pageKey, sizeof pageKey);
  Wipe(&w, sizeof w);
}

CipherKeySet KeySetFor(const std::string& password) {
  CipherKeySet keys;
  if (password.empty()) return keys;
  keys.rc4 = Rc4Schedule(reinterpret_cast<const uint8_t*>(password.data()),
                         static_cast<int>(password.size()));
  const std::string digest = PasswordDigest(password.data(), static_cast<int>(password.size()));
  std::memcpy(keys.digest, digest.data(), kDigestChars);
  keys.digest[kDigestChars] = 0;
  return keys;
}

CipherFile::~CipherFile() {
  Wipe(&keys_, sizeof keys_);
}

void CipherFile::SetPassword(const std::string& password, int prefix) {
  prefix_ = prefix < 0 ? 0 : prefix;
  Wipe(&keys_, sizeof keys_);
  keys_ = KeySetFor(password);
}

int CipherFile::Read(void* buffer, int n, int* got) {
  if (keys_.Empty()) return RawRead(buffer, n, got);
  const uint64_t at = GetPosition();
  const int result = RawRead(buffer, n, got);
  EncipherPage(at, static_cast<uint8_t*>(buffer), *got, keys_, prefix_);
  return result;
}

int CipherFile::Write(const void* buffer, int n) {
  if (keys_.Empty()) return RawWrite(buffer, n);
  if (n <= 0) return 0;
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(buffer),
                            static_cast<const uint8_t*>(buffer) + n);
  EncipherPage(GetPosition(), copy.data(), n, keys_, prefix_);
  const int result = RawWrite(copy.data(), n);
  Wipe(copy.data(), copy.size());
  return result;
}

}  // namespace tvdb
