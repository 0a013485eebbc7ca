#pragma once
// TCryptLib: the string cipher behind the library check value. Nothing is
// ever deciphered; the cipher only turns a text into a reproducible digest.
//
// Per 32768-byte block of n bytes B[1..n] (the last block holds the rest,
// possibly nothing), with key words K0, K1, K2 = password bytes 1-4, 5-8,
// 9-12 (little-endian, zero-filled) and the generator seeded with K0:
//
//   P[i] = Random(n - 1) + 1                       for i = 1..n   (partners)
//   B[i] ^= xor-of-bytes(K1) ^ Random(255)          for i = 1..n   (mix)
//   K1    = (B[i] + K1 + K2) * MultKey + AddKey     (mod 2^32)
//   swap(B[i], B[P[i]])                             for i = 1..n   (scatter)
//
// and the bytes are appended as upper-case hexadecimal pairs. K1 and the
// generator run on from block to block.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace rct::protocol {

// One 32-bit linear congruential generator: a draw advances the seed
// (seed = seed * kRandomMultiplier + 1) and returns the high 32 bits of
// seed * n, a value in 0 .. n-1 (0 when n is 0).
class LcgRandom {
 public:
  explicit LcgRandom(std::uint32_t seed = 0) : seed_(seed) {}
  std::uint32_t Seed() const { return seed_; }
  void SetSeed(std::uint32_t seed) { seed_ = seed; }
  std::uint32_t Random(std::uint32_t n);

 private:
  std::uint32_t seed_;
};

// The process-wide generator the cipher shares. A cipher run works on its
// own copy seeded at key setup and stores the final seed back, so two runs
// on different threads cannot corrupt each other's digest.
class SharedRandom {
 public:
  static std::uint32_t Seed();
  static void SetSeed(std::uint32_t seed);
  // One draw from the shared seed.
  static std::uint32_t Random(std::uint32_t n);

 private:
  static std::atomic<std::uint32_t> seed_;
};

class TCryptLib {
 public:
  // Holds the default password and keys (library_keys.h).
  TCryptLib();

  const std::string& Password() const { return password_; }
  // Keeps at most the first 12 characters.
  void SetPassword(std::string_view password);

  std::int32_t MultKey() const { return multKey_; }
  std::int32_t AddKey() const { return addKey_; }
  // 0 sets the key to 1 and throws std::invalid_argument with
  // "TCryptLib.MultKey is too big" (or "TCryptLib.AddKey is too big").
  void SetMultKey(std::int32_t key);
  void SetAddKey(std::int32_t key);

  // Enciphers the bytes of `text`; two hexadecimal digits per input byte.
  std::string CryptString(std::string_view text) const;

 private:
  std::string password_;
  std::int32_t multKey_;
  std::int32_t addKey_;
};

}  // namespace rct::protocol
