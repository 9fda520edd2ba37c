// The page cipher against an independent computation with nettle's arcfour: byte x (x at or
// beyond the plain prefix) is XORed with output byte 36 + x mod 4096 of RC4 keyed with the
// PageKey of page x div 4096.
#include "dbengine/cipher_file.h"

#include <gtest/gtest.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <cstdio>
#include <map>
#include <random>

#include "data_file_fixture.h"

namespace tvdb {
namespace {

using fixture::Bytes;

// First n bytes of the RC4 output stream keyed with key.
Bytes NettleStream(const uint8_t* key, size_t length, size_t n) {
  // RC4 only XORs its output into the data, so running it over zeros in place leaves the bare key
  // stream in out. The key must hold at least one byte, so no Reference can be built for use with
  // an empty password.
  struct arcfour_ctx ctx;
  arcfour_set_key(&ctx, length, key);
  Bytes out(n, 0);
  arcfour_crypt(&ctx, n, out.data(), out.data());
  return out;
}

// The digest's bytes are written last to first, but each keeps its two digits in normal order: a
// digest ending in 7f 72 gives text that starts with "727f".
std::string NettleDigestHex(const std::string& text) {
  struct md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t d[16];
  md5_digest(&ctx, 16, d);
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
  char two[3];
  for (int k = 15; k >= 0; --k) {
    std::snprintf(two, sizeof two, "%02x", d[k]);
    hex += two;
  }
  return hex;
}

// The key stream byte of file position x, computed from the published algorithms only.
class Reference {
 public:
  explicit Reference(const std::string& password) : password_(password) {
    // The digest text depends on the password alone, so it is computed once and goes into the key
    // of every page.
    digest_ = NettleDigestHex(password);
  }
  // The first call for a page derives that page's key and keeps its stream; later calls for the
  // same page only index into it. The password must not be empty.
  uint8_t At(uint64_t x) {
    const uint32_t page = static_cast<uint32_t>(x / 4096);
    auto it = pages_.find(page);
    if (it == pages_.end()) {
      // The word of a page is the last four bytes of a password-keyed stream of 4 * (page + 1)
      // bytes. Page 2 therefore takes bytes 8 to 11 of 12.
      const Bytes words = NettleStream(reinterpret_cast<const uint8_t*>(password_.data()),
                                       password_.size(), 4 * (size_t(page) + 1));
      const uint8_t* w = words.data() + 4 * size_t(page);
      // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
      // shifted by 24 would not fit an int.
      const uint32_t k = w[0] | (w[1] << 8) | (w[2] << 16) | (uint32_t(w[3]) << 24);
      // The page key is 40 bytes long: the word k, the 32 hex digits of the digest, then the page
      // number XOR k, both numbers low byte first.
      Bytes key = fixture::Le32(k);
      key.insert(key.end(), digest_.begin(), digest_.end());
      const Bytes q = fixture::Le32(page ^ k);
      key.insert(key.end(), q.begin(), q.end());
      it = pages_.emplace(page, NettleStream(key.data(), key.size(), 36 + 4096)).first;
    }
    // The first 36 output bytes of each page's stream are never used. Position 4100, for example,
    // is offset 4 of page 1 and takes output byte 40.
    return it->second[36 + x % 4096];
  }

 private:
  std::string password_, digest_;
  std::map<uint32_t, Bytes> pages_;
};

// The generator's sequence is fixed by its seed, so a failing test fails with the same bytes on
// the next run.
Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>(gen());
  return b;
}

// The parameter is the plain prefix, the number of bytes at the start of the file that stay
// unenciphered.
class CipherFileTest : public ::testing::TestWithParam<int> {
 protected:
  fixture::TempDir dir;
};

TEST(PasswordDigest, ByteOrderAndLowerCaseHex) {
  // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72, written from byte 15 to byte 0.
  EXPECT_EQ(PasswordDigest("abc", 3), "7269577a5a1776cfb121f55e3dc4078e");
  // MD5("") = d41d8cd98f00b204e9800998ecf8427e
  EXPECT_EQ(PasswordDigest("", 0), "7eb3862aff870d2fd77366e7b9718027");
  for (const std::string pw : {"secret", "密码", "a longer password with blanks"})
    EXPECT_EQ(PasswordDigest(pw.data(), int(pw.size())), NettleDigestHex(pw)) << pw;
  // The length argument decides what is hashed; the fourth character must be ignored.
  EXPECT_EQ(PasswordDigest("abcd", 3), PasswordDigest("abc", 3));
}

TEST(Rc4, MatchesNettle) {
  const std::string key = "Key of 9b";
  Rc4State s = Rc4Schedule(reinterpret_cast<const uint8_t*>(key.data()), int(key.size()));
  EXPECT_EQ(s.i, 0);
  EXPECT_EQ(s.j, 0);
  const Bytes expected =
      NettleStream(reinterpret_cast<const uint8_t*>(key.data()), key.size(), 300);
  // Skipping 100 bytes must advance the state just as producing them would, so the next 200 bytes
  // are compared with expected bytes 100 to 299.
  Rc4Skip(s, 100);
  Bytes got(200, 0);
  Rc4Xor(s, got.data(), 150);
  Rc4Xor(s, got.data() + 150, 50);  // i and j carry over between calls
  EXPECT_EQ(got, Bytes(expected.begin() + 100, expected.end()));
  // Every schedule starts from the identity, whatever ran before.
  Rc4State again = Rc4Schedule(reinterpret_cast<const uint8_t*>(key.data()), int(key.size()));
  Bytes first(10, 0);
  Rc4Xor(again, first.data(), 10);
  EXPECT_EQ(first, Bytes(expected.begin(), expected.begin() + 10));
}

// Reads of odd lengths at odd positions, across page boundaries, for prefix 4 and 0.
TEST_P(CipherFileTest, ReadsMatchTheReference) {
  const int prefix = GetParam();
  const std::string password = "pass-word";
  // 13065 bytes: three full pages and 777 bytes of a fourth.
  const Bytes plain = RandomBytes(3 * 4096 + 777, 7);
  Reference ref(password);
  Bytes stored = plain;
  // The file is enciphered by the reference and not by CipherFile, so a mistake made alike in its
  // reading and writing cannot cancel out here.
  for (size_t x = prefix; x < stored.size(); ++x) stored[x] ^= ref.At(x);
  const std::string path = dir.File("c.bin");
  fixture::WriteBytes(path, stored);

  CipherFile f(password, prefix);
  ASSERT_EQ(f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  // The cases straddle the prefix and page ends. {4093, 8195} takes 3 bytes of page 0 and all of
  // pages 1 and 2; {13064, 9} finds one byte left, and {13065, 4} starts at the end and finds
  // none.
  const struct {
    uint64_t at;
    int n;
  } reads[] = {{0, 10},    {1, 3},        {3, 2},       {4, 1},     {4090, 16},
               {4095, 1},  {4096, 1},     {4093, 8195}, {8191, 3},  {5, 12287},
               {0, 13065}, {12000, 5000}, {13064, 9},   {13065, 4}, {2, 0}};
  for (const auto& r : reads) {
    // The extra byte gives even a full read a guard after its last byte.
    Bytes buf(size_t(r.n) + 1, 0xEE);
    int got = -1;
    ASSERT_EQ(f.Seek(r.at), 0);
    ASSERT_EQ(f.Read(buf.data(), r.n, &got), 0);
    // The inner min keeps the unsigned subtraction from wrapping if a read starts beyond the end.
    // A short read still returns 0 and reports its length through got.
    const int want =
        int(std::min<uint64_t>(r.n, plain.size() - std::min<uint64_t>(r.at, plain.size())));
    ASSERT_EQ(got, want) << r.at;
    for (int k = 0; k < got; ++k) ASSERT_EQ(buf[k], plain[r.at + k]) << r.at << "+" << k;
    for (size_t k = size_t(got); k < buf.size(); ++k) ASSERT_EQ(buf[k], 0xEE) << "beyond the end";
  }
}

// Writes of odd lengths at odd positions store exactly the reference cipher text.
TEST_P(CipherFileTest, WritesMatchTheReference) {
  const int prefix = GetParam();
  const std::string password = "x";
  const std::string path = dir.File("w.bin");
  // The file has its full size beforehand, so the writes replace bytes and never extend it.
  fixture::WriteBytes(path, Bytes(9000, 0));
  const Bytes plain = RandomBytes(9000, 11);
  CipherFile f(password, prefix);
  ASSERT_EQ(f.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  // The first six writes join without gaps and cover all 9000 bytes: 0, 3, 4093, 4100, 4101, 8996.
  // With prefix 4, the second begins on the last plain byte and goes on into enciphered ones. The
  // zero-length write must change nothing.
  const struct {
    uint64_t at;
    int n;
  } writes[] = {{0, 3}, {3, 4090}, {4093, 7}, {4100, 1}, {4101, 4895}, {8996, 4}, {8000, 0}};
  for (const auto& w : writes) {
    ASSERT_EQ(f.Seek(w.at), 0);
    Bytes copy(plain.begin() + long(w.at), plain.begin() + long(w.at + w.n));
    ASSERT_EQ(f.Write(copy.data(), w.n), 0);
    EXPECT_EQ(copy, Bytes(plain.begin() + long(w.at), plain.begin() + long(w.at + w.n)))
        << "the caller's buffer stays plain";
  }
  f.Close();
  const Bytes stored = fixture::ReadBytes(path);
  ASSERT_EQ(stored.size(), 9000u);
  Reference ref(password);
  for (size_t x = 0; x < stored.size(); ++x) {
    const uint8_t want = x < size_t(prefix) ? plain[x] : uint8_t(plain[x] ^ ref.At(x));
    ASSERT_EQ(stored[x], want) << x;
  }
  // Read back through a second object: reads and writes agree.
  CipherFile g(password, prefix);
  ASSERT_EQ(g.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  Bytes back(9000);
  int got = 0;
  // No Seek comes first: a newly opened file reads from position 0.
  ASSERT_EQ(g.Read(back.data(), 9000, &got), 0);
  EXPECT_EQ(back, plain);
}

// With 4 the start of the file stays plain; with 0 the very first byte is enciphered too.
INSTANTIATE_TEST_SUITE_P(PlainPrefix, CipherFileTest, ::testing::Values(4, 0));

TEST(CipherFile, SplitReadEqualsWholeRead) {
  fixture::TempDir dir;
  const std::string path = dir.File("s.bin");
  fixture::WriteBytes(path, RandomBytes(9000, 3));
  CipherFile f("split", 4);
  ASSERT_EQ(f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  Bytes whole(16), a(6), b(10);
  int got = 0;
  f.Seek(4090);
  f.Read(whole.data(), 16, &got);
  f.Seek(4090);
  f.Read(a.data(), 6, &got);
  // The second part follows without a Seek, so it also checks that the first read moved the
  // position by 6, to the page boundary at 4096.
  f.Read(b.data(), 10, &got);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(whole, a);
}

TEST(CipherFile, FirstTenBytesOfAProtectedFile) {
  // Bytes 0 to 3 come unchanged, 4 to 9 are deciphered with output bytes 40 to 45 of page 0.
  fixture::TempDir dir;
  const std::string path = dir.File("p.bin");
  const Bytes stored = RandomBytes(10, 5);
  fixture::WriteBytes(path, stored);
  const std::string pw = "pw";
  CipherFile f(pw, 4);
  ASSERT_EQ(f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  Bytes buf(10);
  int got = 0;
  ASSERT_EQ(f.Read(buf.data(), 10, &got), 0);
  ASSERT_EQ(got, 10);
  const Bytes words = NettleStream(reinterpret_cast<const uint8_t*>(pw.data()), pw.size(), 4);
  Bytes key(words.begin(), words.end());
  const std::string digest = NettleDigestHex(pw);
  key.insert(key.end(), digest.begin(), digest.end());
  key.insert(key.end(), words.begin(), words.end());  // 0 XOR K(0) = K(0)
  // 46 bytes suffice: the 36 that are dropped and one for each of the ten file bytes.
  const Bytes page0 = NettleStream(key.data(), key.size(), 46);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(buf[k], stored[k]);
  for (int k = 4; k < 10; ++k) EXPECT_EQ(buf[k], stored[k] ^ page0[36 + k]) << k;
}

TEST(CipherFile, EmptyPasswordPassesThrough) {
  fixture::TempDir dir;
  const std::string path = dir.File("e.bin");
  const Bytes data = RandomBytes(5000, 9);
  fixture::WriteBytes(path, data);
  CipherFile f("", 4);
  ASSERT_EQ(f.Open(path, FileAccess::ReadWrite, FileShare::DenyNone), 0);
  Bytes buf(5000);
  int got = 0;
  ASSERT_EQ(f.Read(buf.data(), 5000, &got), 0);
  EXPECT_EQ(buf, data);
  // The read left the position at 5000. From 4095 the three bytes fall on both sides of a page
  // boundary, which must make no difference without a password.
  f.Seek(4095);
  ASSERT_EQ(f.Write("abc", 3), 0);
  f.Close();
  Bytes want = data;
  want[4095] = 'a', want[4096] = 'b', want[4097] = 'c';
  EXPECT_EQ(fixture::ReadBytes(path), want);
}

TEST(CipherFile, SetPasswordRekeysAndClampsThePrefix) {
  fixture::TempDir dir;
  const std::string path = dir.File("k.bin");
  fixture::WriteBytes(path, Bytes(64, 0));
  // A negative prefix is taken as 0, by the constructor and by SetPassword alike.
  CipherFile f("", -3);
  EXPECT_EQ(f.PlainPrefix(), 0);
  ASSERT_EQ(f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
  Bytes buf(8);
  int got = 0;
  ASSERT_EQ(f.Read(buf.data(), 8, &got), 0);
  EXPECT_EQ(buf, Bytes(8, 0));
  // The password changes while the file is open, and the next read must already use it. As the
  // file holds only zeros, deciphering it yields the key stream itself, which is what ref.At
  // returns.
  f.SetPassword("k", -1);
  EXPECT_EQ(f.PlainPrefix(), 0);
  f.Seek(0);
  ASSERT_EQ(f.Read(buf.data(), 8, &got), 0);
  Reference ref("k");
  for (int k = 0; k < 8; ++k) EXPECT_EQ(buf[k], ref.At(k)) << "byte 0 on is enciphered";
  f.SetPassword("", 4);
  f.Seek(0);
  ASSERT_EQ(f.Read(buf.data(), 8, &got), 0);
  EXPECT_EQ(buf, Bytes(8, 0));
}

// The streams a file keeps between reads: many more pages than it keeps, visited out of order,
// forwards and backwards within a page, then again after the file was closed and reopened.
TEST(CipherFile, KeptStreamsMatchTheReferenceInAnyOrder) {
  fixture::TempDir dir;
  const std::string password = "kept";
  // 24 full pages and 100 bytes of another.
  const Bytes plain = RandomBytes(24 * 4096 + 100, 17);
  Reference ref(password);
  Bytes stored = plain;
  for (size_t x = 4; x < stored.size(); ++x) stored[x] ^= ref.At(x);
  const std::string path = dir.File("k.bin");
  fixture::WriteBytes(path, stored);
  CipherFile f(password, 4);
  // The generator is not seeded again between rounds, so the second round visits other positions.
  std::mt19937 gen(5);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(f.Open(path, FileAccess::ReadOnly, FileShare::DenyNone), 0);
    for (int k = 0; k < 400; ++k) {
      const uint64_t at = gen() % plain.size();
      // Every tenth read may be up to 9000 bytes long and touch as many as four pages; the others
      // stay within 300 bytes and touch two at most.
      const int n = 1 + static_cast<int>(gen() % (k % 10 == 0 ? 9000 : 300));
      Bytes buf(size_t(n), 0);
      int got = 0;
      ASSERT_EQ(f.Seek(at), 0);
      ASSERT_EQ(f.Read(buf.data(), n, &got), 0);
      for (int b = 0; b < got; ++b) ASSERT_EQ(buf[b], plain[at + b]) << at << "+" << b;
    }
    f.Close();
  }
}

TEST(EncipherPage, TwiceRestoresAndPrefixIsLeftAlone) {
  CipherKeySet keys = fixture::KeysFor("twice");
  const Bytes plain = RandomBytes(10000, 1);
  // The starts lie inside the prefix (0, 1, 3), one byte before a page boundary (4095), and in
  // page 30 at offset 576 (123456).
  for (uint64_t at : {0ull, 1ull, 3ull, 4095ull, 123456ull}) {
    Bytes b = plain;
    EncipherPage(at, b.data(), int(b.size()), keys, 4);
    EXPECT_NE(b, plain);
    // The prefix counts from the start of the file, not of the buffer: for a start of 3 only b[0]
    // must stay plain, and for 4095 nothing is checked.
    for (uint64_t k = at; k < 4; ++k) EXPECT_EQ(b[k - at], plain[k - at]);
    EncipherPage(at, b.data(), int(b.size()), keys, 4);
    EXPECT_EQ(b, plain) << at;
  }
  Bytes small = {1, 2, 3};
  EncipherPage(1, small.data(), 3, keys, 4);  // entirely inside the prefix
  EXPECT_EQ(small, (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace tvdb
