#pragma once
// The keys of the library check value, kept in this one place: the loader
// and every writer of library files (the data compiler, the tests) use them.
// Changing any value here invalidates every library file written before.

#include <cstdint>
#include <string_view>

namespace rct::protocol {

// The library key of TCryptLib: a password of ten letters and a space, a
// six-digit multiplier key and an eight-digit addend key.
inline constexpr std::string_view kLibraryPassword = "Quorvantel ";
inline constexpr std::int32_t kLibraryMultKey = 604931;
inline constexpr std::int32_t kLibraryAddKey = 27183049;

// Multiplier of the shared pseudo-random generator (seed * m + 1 mod 2^32).
// Odd and = 1 mod 4, so with the increment 1 the generator has full period.
inline constexpr std::uint32_t kRandomMultiplier = 0xAC564B05u;

// What a fresh TCryptLib holds before a caller sets its own key.
inline constexpr std::string_view kDefaultCryptPassword = "rctools";
inline constexpr std::int32_t kDefaultCryptMultKey = 52845;
inline constexpr std::int32_t kDefaultCryptAddKey = 22719;

}  // namespace rct::protocol
