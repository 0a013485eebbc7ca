#pragma once
// Building blocks of the binary data files and of what travels to the remote:
// little-endian integers of every width, the length-prefixed string[n], a
// bounds-checked read cursor, an append-only writer, and field tables that
// read and write a fixed-size record from one list of offsets.
//
//   integers:   8, 16, 24, 32 and 64 bits, least significant byte first;
//               signed values in two's complement.
//   string[n]:  L  c0 c1 ... c(n-1)     n + 1 bytes; the first L characters
//               count (L <= n), the rest is padding, written as zeros.
//               A stored L > n is read as n; padding is never kept.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace rct::app {

// ---------------------------------------------------------------------------
// Little-endian integers at a pointer (the caller checks the bounds).

// The `Bytes` low bytes of an unsigned value, least significant first.
template <std::size_t Bytes>
inline std::uint64_t LoadLeBytes(const std::uint8_t* p) {
  static_assert(Bytes >= 1 && Bytes <= 8);
  std::uint64_t v = 0;
  for (std::size_t i = Bytes; i-- > 0;) v = (v << 8) | p[i];
  return v;
}
template <std::size_t Bytes>
inline void StoreLeBytes(std::uint8_t* p, std::uint64_t v) {
  static_assert(Bytes >= 1 && Bytes <= 8);
  for (std::size_t i = 0; i < Bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint16_t LoadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(LoadLeBytes<2>(p));
}
inline std::uint32_t LoadLe24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(LoadLeBytes<3>(p));
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(LoadLeBytes<4>(p));
}
inline std::uint64_t LoadLe64(const std::uint8_t* p) {
  return LoadLeBytes<8>(p);
}

inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
  StoreLeBytes<2>(p, v);
}
// The low 24 bits of `v`.
inline void StoreLe24(std::uint8_t* p, std::uint32_t v) {
  StoreLeBytes<3>(p, v);
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  StoreLeBytes<4>(p, v);
}
inline void StoreLe64(std::uint8_t* p, std::uint64_t v) {
  StoreLeBytes<8>(p, v);
}

// Any integer type (or enum of one), by its own width.
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T>
inline T LoadLe(const std::uint8_t* p) {
  if constexpr (std::is_enum_v<T>) {
    return static_cast<T>(LoadLe<std::underlying_type_t<T>>(p));
  } else if constexpr (std::is_same_v<T, bool>) {
    return p[0] != 0;
  } else {
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(LoadLeBytes<sizeof(T)>(p)));
  }
}
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T>
inline void StoreLe(std::uint8_t* p, T v) {
  if constexpr (std::is_enum_v<T>) {
    StoreLe(p, static_cast<std::underlying_type_t<T>>(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    p[0] = v ? 1 : 0;
  } else {
    StoreLeBytes<sizeof(T)>(p, static_cast<std::make_unsigned_t<T>>(v));
  }
}

// The little-endian u16, u24 and u32 at offset `at` of `bytes`; 0 when they
// would run past its end.
inline std::uint16_t Le16At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at + 2 <= bytes.size() && at + 2 > at ? LoadLe16(bytes.data() + at) : 0;
}
inline std::uint32_t Le24At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at + 3 <= bytes.size() && at + 3 > at ? LoadLe24(bytes.data() + at) : 0;
}
inline std::uint32_t Le32At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at + 4 <= bytes.size() && at + 4 > at ? LoadLe32(bytes.data() + at) : 0;
}

// ---------------------------------------------------------------------------
// string[N], the one text field of every record: one length byte, then N
// character bytes (code-page bytes, not UTF-8). In memory it is laid out
// exactly as stored, so records made of it can be copied byte for byte.
template <std::size_t N>
struct ShortString {
  static_assert(N > 0 && N < 256);
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kStoredSize = N + 1;

  std::uint8_t length = 0;
  std::array<char, N> chars{};

  ShortString() = default;
  // Text cut to N characters.
  explicit ShortString(std::string_view text) { Assign(text); }
  ShortString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  // The counted characters; a length byte beyond N counts as N.
  std::string_view View() const { return {chars.data(), size()}; }
  std::string Str() const { return std::string(View()); }
  std::size_t size() const { return std::min<std::size_t>(length, N); }
  bool empty() const { return size() == 0; }

  // Stores text cut to N characters; the padding is zeroed.
  void Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    chars.fill('\0');
    if (n > 0) std::memcpy(chars.data(), text.data(), n);
    length = static_cast<std::uint8_t>(n);
  }

  // string[N] from the N + 1 bytes at `p`: a length above N reads as N, the
  // bytes after the counted characters are not kept.
  static ShortString Load(const std::uint8_t* p) {
    ShortString s;
    s.Assign(
        std::string_view(reinterpret_cast<const char*>(p + 1), std::min<std::size_t>(p[0], N)));
    return s;
  }
  // Writes the N + 1 bytes at `p`: the length (at most N), the counted
  // characters, zeros after them.
  void Store(std::uint8_t* p) const {
    const std::string_view text = View();
    p[0] = static_cast<std::uint8_t>(text.size());
    if (!text.empty()) std::memcpy(p + 1, text.data(), text.size());
    std::memset(p + 1 + text.size(), 0, N - text.size());
  }

  // Texts compare by their counted characters only.
  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.View() == b.View();
  }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.View() == b; }
};
static_assert(sizeof(ShortString<8>) == 9 && alignof(ShortString<8>) == 1);
static_assert(sizeof(ShortString<48>) == 49);
static_assert(std::is_trivially_copyable_v<ShortString<8>>);

template <typename T>
struct IsShortString : std::false_type {};
template <std::size_t N>
struct IsShortString<ShortString<N>> : std::true_type {};

// ---------------------------------------------------------------------------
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
  std::optional<std::uint8_t> ReadU8() { return Read<std::uint8_t>(); }
  std::optional<std::uint16_t> ReadLe16() { return Read<std::uint16_t>(); }
  std::optional<std::uint32_t> ReadLe24() {
    if (Remaining() < 3) return std::nullopt;
    const std::uint32_t v = LoadLe24(Here());
    pos_ += 3;
    return v;
  }
  std::optional<std::uint32_t> ReadLe32() { return Read<std::uint32_t>(); }
  std::optional<std::uint64_t> ReadLe64() { return Read<std::uint64_t>(); }
  // Any integer type, by its own width.
  template <typename T>
  std::optional<T> Read() {
    if (Remaining() < sizeof(T)) return std::nullopt;
    const T v = LoadLe<T>(Here());
    pos_ += sizeof(T);
    return v;
  }
  template <std::size_t N>
  std::optional<ShortString<N>> ReadString() {
    if (Remaining() < N + 1) return std::nullopt;
    const ShortString<N> s = ShortString<N>::Load(Here());
    pos_ += N + 1;
    return s;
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
  void PutLe24(std::uint32_t v) { StoreLe24(Grow(3), v); }
  void PutLe32(std::uint32_t v) { StoreLe32(Grow(4), v); }
  void PutLe64(std::uint64_t v) { StoreLe64(Grow(8), v); }
  // Any integer type, by its own width.
  template <typename T>
  void Put(T v) {
    StoreLe(Grow(sizeof(T)), v);
  }
  void PutZeros(std::size_t count) { Grow(count); }
  void PutBytes(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) std::memcpy(Grow(bytes.size()), bytes.data(), bytes.size());
  }
  // string[N] of `text` cut to N characters.
  template <std::size_t N>
  void PutShortString(std::string_view text) {
    PutString(ShortString<N>(text));
  }
  template <std::size_t N>
  void PutString(const ShortString<N>& s) {
    s.Store(Grow(N + 1));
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

// ---------------------------------------------------------------------------
// Field tables: one list of (offset, member) per record kind, which both
// reads and writes the record, so that no offset is written twice.
//
//   constexpr auto kFields = std::make_tuple(Field{0, &Rec::id}, Field{4, &Rec::name}, ...);
//   LoadFields(kFields, bytes, rec);   StoreFields(kFields, rec, bytes);
//
// A member is an integer (its own width, little-endian), a string[N], or a
// std::array of those stored one after another.

template <typename T>
constexpr std::size_t StoredSize() {
  if constexpr (IsShortString<T>::value) {
    return T::kStoredSize;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return sizeof(T);
  } else {
    return std::tuple_size_v<T> * StoredSize<typename T::value_type>();
  }
}

template <typename Record, typename T>
struct Field {
  static constexpr std::size_t kSize = StoredSize<T>();
  std::size_t offset;
  T Record::*member;
};
template <typename Record, typename T>
Field(std::size_t, T Record::*) -> Field<Record, T>;

template <typename T>
void LoadValue(const std::uint8_t* p, T& value) {
  if constexpr (IsShortString<T>::value) {
    value = T::Load(p);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    value = LoadLe<T>(p);
  } else {
    constexpr std::size_t step = StoredSize<typename T::value_type>();
    for (std::size_t i = 0; i < value.size(); ++i) LoadValue(p + i * step, value[i]);
  }
}

template <typename T>
void StoreValue(std::uint8_t* p, const T& value) {
  if constexpr (IsShortString<T>::value) {
    value.Store(p);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    StoreLe(p, value);
  } else {
    constexpr std::size_t step = StoredSize<typename T::value_type>();
    for (std::size_t i = 0; i < value.size(); ++i) StoreValue(p + i * step, value[i]);
  }
}

// Every field of `table` from `bytes` into `record` (fields not in the table
// keep their values). `bytes` holds the whole record.
template <typename Table, typename Record>
void LoadFields(const Table& table, std::span<const std::uint8_t> bytes, Record& record) {
  std::apply(
      [&](const auto&... f) { (LoadValue(bytes.data() + f.offset, record.*(f.member)), ...); },
      table);
}
// Every field of `table` from `record` into `bytes`; bytes outside the
// fields are left as they are.
template <typename Table, typename Record>
void StoreFields(const Table& table, const Record& record, std::span<std::uint8_t> bytes) {
  std::apply(
      [&](const auto&... f) { (StoreValue(bytes.data() + f.offset, record.*(f.member)), ...); },
      table);
}

// True when the fields of `table` lie inside `recordSize` bytes in
// increasing offsets without overlapping: for a static_assert beside the
// table.
template <typename Table>
constexpr bool FieldsFit(const Table& table, std::size_t recordSize) {
  bool fits = true;
  std::size_t end = 0;
  std::apply(
      [&](const auto&... f) {
        ((fits = fits && f.offset >= end && f.offset + f.kSize <= recordSize,
          end = f.offset + f.kSize),
         ...);
      },
      table);
  return fits;
}

}  // namespace rct::app
