/*
 * Checks TCryptLib against ReferenceCrypt, a second implementation of the same cipher kept in the
 * test. Password, multiply key and add key go in through setters, CryptString returns hex text,
 * and both results are compared for texts around the 32768-byte block size. Further tests cover
 * password lengths, refusal of zero keys, and the seed that CryptString leaves in SharedRandom,
 * whose state is static and so outlives the cipher object.
 */
#include "protocol/crypt_lib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/library_keys.h"

namespace rct::protocol {
namespace {

// The cipher written out literally, 1-based as it is described, as an
// independent reference for block boundaries and the state carried between
// blocks.
std::string ReferenceCrypt(const std::string& password, std::int32_t multKey, std::int32_t addKey,
                           const std::string& text) {
  // Packs four password bytes, first byte lowest, reading 0 past the end: "seed" gives 0x64656573,
  // "ab" gives 0x00006261.
  auto word = [&](std::size_t first) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::uint32_t b =
          first + i < password.size() ? static_cast<std::uint8_t>(password[first + i]) : 0;
      w |= b << (8 * i);
    }
    return w;
  };
  const std::uint32_t k0 = word(0);
  // k1 changes with each byte and is not reset between blocks, so blocks must be processed in
  // order.
  std::uint32_t k1 = password.size() < 4 ? 0 : word(4);
  const std::uint32_t k2 = password.size() < 8 ? 0 : word(8);
  std::uint32_t seed = k0;
  // The high half of seed * n lies in 0..n-1; n = 0 yields 0 but still advances the seed.
  auto random = [&seed](std::uint32_t n) {
    seed = seed * kRandomMultiplier + 1;
    return static_cast<std::uint32_t>((std::uint64_t{seed} * n) >> 32);
  };
  std::string out;
  // A length that is an exact multiple of 32768 gets a final block with n = 0, which adds no
  // output.
  const std::size_t blocks = text.size() / 32768 + 1;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t n = b + 1 < blocks ? 32768 : text.size() % 32768;
    std::vector<std::uint8_t> B(n + 1);
    std::vector<std::uint32_t> P(n + 1);
    for (std::size_t i = 1; i <= n; ++i) B[i] = static_cast<std::uint8_t>(text[b * 32768 + i - 1]);
    // Partners for the whole block are drawn before mixing starts, as both use the same seed. The
    // range is 1..n-1, or 1 when n is 1.
    for (std::size_t i = 1; i <= n; ++i) P[i] = random(static_cast<std::uint32_t>(n - 1)) + 1;
    for (std::size_t i = 1; i <= n; ++i) {
      const std::uint8_t x =
          static_cast<std::uint8_t>(k1 & 0xFF) ^ static_cast<std::uint8_t>((k1 >> 8) & 0xFF) ^
          static_cast<std::uint8_t>((k1 >> 16) & 0xFF) ^ static_cast<std::uint8_t>(k1 >> 24);
      B[i] = static_cast<std::uint8_t>(B[i] ^ x ^ random(255));
      // Feeds back the enciphered byte before the swaps move it. Unsigned arithmetic wraps, so
      // negative keys work modulo 2^32.
      k1 = (B[i] + k1 + k2) * static_cast<std::uint32_t>(multKey) +
           static_cast<std::uint32_t>(addKey);
    }
    // The swaps overlap, so another order would give another permutation.
    for (std::size_t i = 1; i <= n; ++i) std::swap(B[i], B[P[i]]);
    static const char* hex = "0123456789ABCDEF";
    for (std::size_t i = 1; i <= n; ++i) {
      out += hex[B[i] >> 4];
      out += hex[B[i] & 15];
    }
  }
  return out;
}

std::string Text(std::size_t n) {
  std::string s(n, '\0');
  // The i / 251 term breaks the 256-byte period of i * 7; without it, each full 32768-byte block
  // would hold the same bytes.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(CryptString, MatchesTheBlockwiseDefinitionAcrossBlockBoundaries) {
  TCryptLib crypt;
  crypt.SetPassword(kLibraryPassword);
  crypt.SetMultKey(kLibraryMultKey);
  crypt.SetAddKey(kLibraryAddKey);
  for (const std::size_t n : {0u, 1u, 2u, 31u, 32767u, 32768u, 32769u, 65536u + 3u}) {
    const std::string text = Text(n);
    const std::string got = crypt.CryptString(text);
    EXPECT_EQ(got.size(), 2 * n);
    EXPECT_EQ(got,
              ReferenceCrypt(std::string(kLibraryPassword), kLibraryMultKey, kLibraryAddKey, text))
        << n << " bytes";
    // Enciphering twice on one object shows that the key state starts afresh on each call.
    EXPECT_EQ(crypt.CryptString(text), got) << "not repeatable at " << n;
  }
  // The first block of a longer text is enciphered exactly as on its own.
  EXPECT_EQ(crypt.CryptString(Text(32769)).substr(0, 65536), crypt.CryptString(Text(32768)));
}

TEST(CryptString, PasswordLengthsSelectTheKeyWords) {
  // These lengths leave all key words zero, fill K0 partly, then wholly, K1 partly, and finally
  // all three.
  for (const char* password : {"", "ab", "abcd", "abcdefg", "abcdefghijkl"}) {
    TCryptLib crypt;
    crypt.SetPassword(password);
    crypt.SetMultKey(17);
    crypt.SetAddKey(-5);
    EXPECT_EQ(crypt.CryptString("The quick brown fox"),
              ReferenceCrypt(password, 17, -5, "The quick brown fox"))
        << '"' << password << '"';
  }
  TCryptLib crypt;
  crypt.SetPassword("abcdefghijklMNOP");
  EXPECT_EQ(crypt.Password(), "abcdefghijkl");
}

TEST(CryptString, ZeroKeysAreRefusedAndBecomeOne) {
  TCryptLib crypt;
  try {
    crypt.SetMultKey(0);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "TCryptLib.MultKey is too big");
  }
  EXPECT_EQ(crypt.MultKey(), 1);
  try {
    crypt.SetAddKey(0);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "TCryptLib.AddKey is too big");
  }
  EXPECT_EQ(crypt.AddKey(), 1);
  crypt.SetMultKey(-7);
  EXPECT_EQ(crypt.MultKey(), -7);
}

TEST(SharedRandom, DrawsStayInRangeAndTheCipherLeavesItsSeed) {
  SharedRandom::SetSeed(12345);
  EXPECT_EQ(SharedRandom::Random(0), 0u);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(SharedRandom::Random(10), 10u);

  TCryptLib crypt;
  crypt.SetPassword("seed");
  crypt.CryptString("ab");
  // Key setup seeds with K0 = "seed"; two partner draws and two mixing draws follow.
  LcgRandom expected(0x64656573);
  // The argument does not matter here: a draw advances the seed once whatever the range.
  for (int i = 0; i < 4; ++i) expected.Random(1);
  EXPECT_EQ(SharedRandom::Seed(), expected.Seed());
}

}  // namespace
}  // namespace rct::protocol
