#pragma once
// Building blocks of the binary data files: little-endian integers, the
// length-prefixed string[n], a bounds-checked read cursor and an append-only
// writer.
//
//   string[n]:  L  c0 c1 ... c(n-1)     n + 1 bytes; the first L characters
//               count (L <= n), the rest is padding. A stored L > n is read as n.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rct::app {

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t LoadLe64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(LoadLe32(p)) |
         (static_cast<std::uint64_t>(LoadLe32(p + 4)) << 32);
}

inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

inline void StoreLe64(std::uint8_t* p, std::uint64_t v) {
  StoreLe32(p, static_cast<std::uint32_t>(v));
  StoreLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// The little-endian u16 and u24 at offset `at` of `bytes`; 0 when they
// would run past its end.
inline std::uint16_t Le16At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at + 2 <= bytes.size() && at + 2 > at ? LoadLe16(bytes.data() + at) : 0;
}
inline std::uint32_t Le24At(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (at + 3 > bytes.size() || at + 3 < at) return 0;
  return LoadLe16(bytes.data() + at) | (static_cast<std::uint32_t>(bytes[at + 2]) << 16);
}

// string[N] exactly as stored: one length byte, then N character bytes.
template <std::size_t N>
struct ShortString {
  static_assert(N > 0 && N < 256);
  static constexpr std::size_t kCapacity = N;

  std::uint8_t length = 0;
  std::array<char, N> chars{};

  // The counted characters; a length byte beyond N counts as N.
  std::string_view View() const { return {chars.data(), std::min<std::size_t>(length, N)}; }
  std::string Str() const { return std::string(View()); }

  // Stores text cut to N characters; the padding is zeroed.
  void Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    chars.fill('\0');
    if (n > 0) std::memcpy(chars.data(), text.data(), n);
    length = static_cast<std::uint8_t>(n);
  }
};
static_assert(sizeof(ShortString<8>) == 9 && alignof(ShortString<8>) == 1);
static_assert(sizeof(ShortString<48>) == 49);

// Reads fixed-size records out of a byte span. Every read checks the bytes
// that remain; a failed read leaves the cursor where it was.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes, std::size_t position = 0)
      : bytes_(bytes), pos_(std::min(position, bytes.size())) {}

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return bytes_.size() - pos_; }
  const std::uint8_t* Here() const { return bytes_.data() + pos_; }

  bool Skip(std::uint64_t count) {
    if (count > Remaining()) return false;
    pos_ += static_cast<std::size_t>(count);
    return true;
  }
  std::optional<std::uint8_t> ReadU8() {
    if (Remaining() < 1) return std::nullopt;
    return bytes_[pos_++];
  }
  std::optional<std::uint32_t> ReadLe32() {
    if (Remaining() < 4) return std::nullopt;
    const std::uint32_t v = LoadLe32(Here());
    pos_ += 4;
    return v;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_;
};

// Appends little-endian fields to a byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void PutU8(std::uint8_t v) { *Grow(1) = v; }
  void PutLe16(std::uint16_t v) { StoreLe16(Grow(2), v); }
  void PutLe32(std::uint32_t v) { StoreLe32(Grow(4), v); }
  void PutZeros(std::size_t count) { Grow(count); }
  void PutBytes(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) std::memcpy(Grow(bytes.size()), bytes.data(), bytes.size());
  }
  template <std::size_t N>
  void PutShortString(std::string_view text) {
    ShortString<N> s;
    s.Assign(text);
    PutRecord(s);
  }
  // Appends a byte-exact record (a trivially copyable struct of byte fields).
  template <typename Record>
  void PutRecord(const Record& record) {
    std::memcpy(Grow(sizeof(Record)), &record, sizeof(Record));
  }

 private:
  // Appends `count` zero bytes and returns where they start. (Resizing rather
  // than inserting also keeps GCC 12's -Warray-bounds quiet at -O3.)
  std::uint8_t* Grow(std::size_t count) {
    const std::size_t used = out_.size();
    out_.resize(used + count);
    return out_.data() + used;
  }

  std::vector<std::uint8_t>& out_;
};

}  // namespace rct::app
