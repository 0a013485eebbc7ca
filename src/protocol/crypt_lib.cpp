/*
 * Turns a text into an upper-case hexadecimal digest with a keyed, block-wise mix and shuffle
 * driven by a linear congruential generator. CryptString splits the password into three key words,
 * seeds its own LcgRandom with the first and carries generator and second key word from block to
 * block, so the order of draws is part of the result. Its final seed goes to SharedRandom, which
 * other draws then continue from.
 */
#include "protocol/crypt_lib.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/byte_layout.h"
#include "protocol/library_keys.h"

namespace rct::protocol {
namespace {

constexpr std::size_t kBlockBytes = 32768;
constexpr std::size_t kPasswordChars = 12;

// Key word k: password bytes 4k+1 .. 4k+4, zero-filled.
std::uint32_t KeyWord(std::string_view password, std::size_t k) {
  std::uint8_t bytes[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < 4 && 4 * k + i < password.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(password[4 * k + i]);
  }
  return app::LoadLe32(bytes);
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::uint32_t LcgRandom::Random(std::uint32_t n) {
  seed_ = seed_ * kRandomMultiplier + 1u;
  // The high half of the 64-bit product scales the seed to 0..n-1 without a division: an advanced
  // seed of 0x80000000 with n = 10 gives 5.
  return static_cast<std::uint32_t>((std::uint64_t{seed_} * n) >> 32);
}

std::atomic<std::uint32_t> SharedRandom::seed_{0};

std::uint32_t SharedRandom::Seed() {
  return seed_.load(std::memory_order_relaxed);
}

void SharedRandom::SetSeed(std::uint32_t seed) {
  seed_.store(seed, std::memory_order_relaxed);
}

std::uint32_t SharedRandom::Random(std::uint32_t n) {
  std::uint32_t current = seed_.load(std::memory_order_relaxed);
  LcgRandom draw(current);
  std::uint32_t value = draw.Random(n);
  // On failure, compare_exchange_weak loads the seed now stored into `current`, and the draw is
  // repeated from it. Two threads therefore cannot both consume the same stored state.
  while (!seed_.compare_exchange_weak(current, draw.Seed(), std::memory_order_relaxed)) {
    draw.SetSeed(current);
    value = draw.Random(n);
  }
  return value;
}

TCryptLib::TCryptLib()
    : password_(kDefaultCryptPassword),
      multKey_(kDefaultCryptMultKey),
      addKey_(kDefaultCryptAddKey) {}

void TCryptLib::SetPassword(std::string_view password) {
  password_.assign(password.substr(0, std::min(password.size(), kPasswordChars)));
}

void TCryptLib::SetMultKey(std::int32_t key) {
  if (key == 0) {
    // Set before the throw, so a caller that catches the exception is left with key 1, not the
    // previous key.
    multKey_ = 1;
    throw std::invalid_argument("TCryptLib.MultKey is too big");
  }
  multKey_ = key;
}

void TCryptLib::SetAddKey(std::int32_t key) {
  if (key == 0) {
    addKey_ = 1;
    throw std::invalid_argument("TCryptLib.AddKey is too big");
  }
  addKey_ = key;
}

std::string TCryptLib::CryptString(std::string_view text) const {
  const std::uint32_t k0 = KeyWord(password_, 0);
  std::uint32_t k1 = KeyWord(password_, 1);
  const std::uint32_t k2 = KeyWord(password_, 2);
  const auto mult = static_cast<std::uint32_t>(multKey_);
  const auto add = static_cast<std::uint32_t>(addKey_);
  LcgRandom random(k0);

  std::string out;
  out.reserve(2 * text.size());
  std::vector<std::uint8_t> block;
  std::vector<std::uint32_t> partner;
  block.reserve(std::min(text.size(), kBlockBytes));
  partner.reserve(block.capacity());

  // (length div 32768) + 1 blocks; the last may be empty.
  const std::size_t blocks = text.size() / kBlockBytes + 1;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t start = b * kBlockBytes;
    const std::size_t n = std::min(kBlockBytes, text.size() - start);
    const auto* src = reinterpret_cast<const std::uint8_t*>(text.data()) + start;
    block.assign(src, src + n);

    partner.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      // The partners are drawn before any mixing draw; merging the two loops would change the
      // digest. An empty block never gets here, so n - 1 does not wrap in use, and a one-byte
      // block calls Random(0), which still advances the seed.
      partner[i] = random.Random(static_cast<std::uint32_t>(n - 1));  // 0-based: P[i] - 1
    }
    for (std::size_t i = 0; i < n; ++i) {
      const auto x = static_cast<std::uint8_t>(k1 ^ (k1 >> 8) ^ (k1 >> 16) ^ (k1 >> 24));
      block[i] = static_cast<std::uint8_t>(block[i] ^ x ^ random.Random(255));
      // Uses the byte after mixing, so later bytes depend on earlier ones. Unsigned operands make
      // the overflow a defined wrap.
      k1 = (block[i] + k1 + k2) * mult + add;
    }
    for (std::size_t i = 0; i < n; ++i) std::swap(block[i], block[partner[i]]);
    for (const std::uint8_t byte : block) {
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0x0F]);
    }
  }
  SharedRandom::SetSeed(random.Seed());
  return out;
}

}  // namespace rct::protocol
