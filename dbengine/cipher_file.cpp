#include "dbengine/cipher_file.h"

#include <nettle/md5.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dbengine/byte_order.h"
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

// A clearing of key material that the compiler may not drop as a dead store.
void Wipe(void* p, size_t n) {
  explicit_bzero(p, n);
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

enum class Rc4Mode { kSkip, kXor, kOutput };

// The generator with i and j kept in locals (registers) for the length of one call.
template <Rc4Mode kMode>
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
    if constexpr (kMode == Rc4Mode::kXor) buffer[k] ^= s[static_cast<uint8_t>(si + sj)];
    if constexpr (kMode == Rc4Mode::kOutput) buffer[k] = s[static_cast<uint8_t>(si + sj)];
  }
  state.i = i;
  state.j = j;
}

void Rc4Skip(Rc4State& state, int n) {
  Rc4Run<Rc4Mode::kSkip>(state, nullptr, n);
}

void Rc4Xor(Rc4State& state, uint8_t* buffer, int n) {
  Rc4Run<Rc4Mode::kXor>(state, buffer, n);
}

void Rc4Output(Rc4State& state, uint8_t* out, int n) {
  Rc4Run<Rc4Mode::kOutput>(state, out, n);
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
PageStreams::PageStreams(const CipherKeySet& keys) : wordStream_(keys.rc4) {
  std::memcpy(digest_, keys.digest, kDigestChars);
}

PageStreams::~PageStreams() {
  Wipe(digest_, sizeof digest_);
  Wipe(&wordStream_, sizeof wordStream_);
  if (!words_.empty()) Wipe(words_.data(), words_.size() * sizeof words_[0]);
  Wipe(pages_, sizeof pages_);
}

namespace {

constexpr int kPageWordSize = 4;
constexpr int kPageKeySize = kPageWordSize + kDigestChars + kPageWordSize;
constexpr int kPageStreamSkip = 36;  // output bytes of a page stream before its byte 0
// Page words kept at most (a 16 GiB file); the words of pages beyond are made when asked.
constexpr size_t kMaxKeptWords = size_t{1} << 22;

// Eight bytes a step: the field reads this serves are up to a few hundred bytes long.
void XorBytes(uint8_t* buffer, const uint8_t* stream, int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t a, b;
    std::memcpy(&a, buffer + k, 8);
    std::memcpy(&b, stream + k, 8);
    a ^= b;
    std::memcpy(buffer + k, &a, 8);
  }
  for (; k < n; ++k) buffer[k] ^= stream[k];
}

uint32_t NextWord(Rc4State& stream) {
  uint8_t w[kPageWordSize] = {};
  Rc4Xor(stream, w, kPageWordSize);
  const uint32_t word = LoadValue<uint32_t>(w);
  Wipe(w, sizeof w);
  return word;
}

void SkipLong(Rc4State& stream, uint64_t n) {
  while (n > 0) {
    const int step = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
    Rc4Skip(stream, step);
    n -= static_cast<uint64_t>(step);
  }
}

}  // namespace

uint32_t PageStreams::PageWord(uint64_t page) {
  if (words_.size() <= page && words_.size() < kMaxKeptWords) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(page + 1, kMaxKeptWords));
    if (want > words_.capacity()) {
      // Grown by hand, so that the words never stay behind in freed memory.
      std::vector<uint32_t> grown;
      grown.reserve(std::max(want, 2 * words_.capacity()));
      grown.insert(grown.end(), words_.begin(), words_.end());
      if (!words_.empty()) Wipe(words_.data(), words_.size() * sizeof words_[0]);
      words_.swap(grown);
    }
    while (words_.size() < want) words_.push_back(NextWord(wordStream_));
  }
  if (page < words_.size()) return words_[static_cast<size_t>(page)];
  Rc4State far = wordStream_;
  SkipLong(far, kPageWordSize * (page - words_.size()));
  const uint32_t word = NextWord(far);
  Wipe(&far, sizeof far);
  return word;
}

PageStreams::Page& PageStreams::PageFor(uint64_t page) {
  Page* slot = &pages_[0];
  for (Page& p : pages_) {
    if (p.lastUse != 0 && p.number == page) {
      p.lastUse = ++uses_;
      return p;
    }
    if (p.lastUse < slot->lastUse) slot = &p;
  }
  const uint32_t word = PageWord(page);
  uint8_t key[kPageKeySize];
  StoreValue(key, word);
  std::memcpy(key + kPageWordSize, digest_, kDigestChars);
  StoreValue(key + kPageWordSize + kDigestChars, static_cast<uint32_t>(page) ^ word);
  slot->number = page;
  slot->lastUse = ++uses_;
  slot->next = Rc4Schedule(key, kPageKeySize);
  Rc4Skip(slot->next, kPageStreamSkip);
  slot->made = 0;
  Wipe(key, sizeof key);
  return *slot;
}

// A page's key stream is made up to the last byte asked for and kept, so bytes read again, or
// read before others of their page, cost only the XOR.
void PageStreams::XorWithin(uint64_t page, int offset, uint8_t* buffer, int n) {
  Page& p = PageFor(page);
  const int end = offset + n;
  if (end > p.made) {
    Rc4Output(p.next, p.stream + p.made, end - p.made);
    p.made = end;
  }
  XorBytes(buffer, p.stream + offset, n);
}

void PageStreams::Apply(uint64_t position, uint8_t* buffer, int n, int plainPrefix) {
  if (n <= 0) return;
  const uint64_t prefix = plainPrefix < 0 ? 0 : static_cast<uint64_t>(plainPrefix);
  if (position < prefix) {
    const uint64_t skip = prefix - position;
    if (skip >= static_cast<uint64_t>(n)) return;
    buffer += skip;
    n -= static_cast<int>(skip);
    position = prefix;
  }
  for (int done = 0; done < n;) {
    const uint64_t at = position + static_cast<uint64_t>(done);
    const int offset = static_cast<int>(at % kCipherPageSize);
    const int take = std::min(kCipherPageSize - offset, n - done);
    XorWithin(at / kCipherPageSize, offset, buffer + done, take);
    done += take;
  }
}

void EncipherPage(uint64_t position, uint8_t* buffer, int n, const CipherKeySet& keys,
                  int plainPrefix) {
  const auto streams = std::make_unique<PageStreams>(keys);  // too large for every stack
  streams->Apply(position, buffer, n, plainPrefix);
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
  streams_.reset();
  Wipe(&keys_, sizeof keys_);
}

void CipherFile::SetPassword(const std::string& password, int prefix) {
  prefix_ = prefix < 0 ? 0 : prefix;
  streams_.reset();
  Wipe(&keys_, sizeof keys_);
  keys_ = KeySetFor(password);
}

void CipherFile::Close() {
  streams_.reset();
  EngineFile::Close();
}

PageStreams& CipherFile::Streams() {
  if (!streams_) streams_ = std::make_unique<PageStreams>(keys_);
  return *streams_;
}

int CipherFile::Read(void* buffer, int n, int* got) {
  if (keys_.Empty()) return RawRead(buffer, n, got);
  const uint64_t at = GetPosition();
  const int result = RawRead(buffer, n, got);
  Streams().Apply(at, static_cast<uint8_t*>(buffer), *got, prefix_);
  return result;
}

int CipherFile::Write(const void* buffer, int n) {
  if (keys_.Empty()) return RawWrite(buffer, n);
  if (n <= 0) return 0;
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(buffer),
                            static_cast<const uint8_t*>(buffer) + n);
  Streams().Apply(GetPosition(), copy.data(), n, prefix_);
  const int result = RawWrite(copy.data(), n);
  Wipe(copy.data(), copy.size());
  return result;
}

}  // namespace tvdb
