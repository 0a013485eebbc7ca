#pragma once
// Tolerances of the waveform engine and the "within tolerance" rule that every
// comparison of a learned duration with a synthesised one goes through.
//
// Durations are tenths of a microsecond, marks positive, gaps negative. A
// tolerance of 1 or more is absolute (in the unit of the compared values); one
// below 1 is a fraction of the synthesised (reference) value. Which of the two
// applies is decided by the gap tolerance alone.

#include <cmath>
#include <cstdint>

namespace rct::waveform {

// The three tolerances the decoder takes. They travel as 32-bit floats because
// that is the precision every caller's values are reduced to before use.
struct DecodeTolerances {
  float length = 0.5F;
  float mark = 0.15F;
  float gap = 0.15F;
  // Added to every mark and gap allowance (tenths of a microsecond): the
  // sampling step and jitter of a real receiver, which no relative tolerance
  // covers on short durations. 0 for the nominal comparisons.
  std::int32_t absolute = 0;
  // A synthesised gap at least this long (tenths of a microsecond; 0 = off)
  // is a pause between frames, which remotes choose freely and recorders cut
  // short: any learned gap of at least `minPause` (longer than any gap inside
  // the protocol's frames) matches it. Off for the nominal comparisons.
  std::int32_t longGap = 0;
  std::int32_t minPause = 0;
  // A signal that ends inside a further repetition, after the repetitions
  // before it matched whole, decodes with those (a recording stopped while
  // the key was still held); so does one whose repetition breaks off into a
  // pause of at least `minPause` where the protocol sends on (the remote's
  // own repeat signal). Off for the nominal comparisons.
  bool cutRepetition = false;

  // Learned a against synthesised b with these tolerances and the given
  // relative ones (the decoder narrows them for some digits).
  bool Within(double a, double b, float tm, float tg) const;
};

// The four tolerances of identification: the carrier filter's, then the
// decoder's three.
struct IdentifyTolerances {
  double frequency = 0.8;
  double length = 0.5;
  double mark = 0.15;
  double gap = 0.15;
  std::int32_t absolute = 0;   // tenths of a microsecond, see DecodeTolerances
  std::int32_t longGap = 0;    // tenths of a microsecond, see DecodeTolerances
  std::int32_t minPause = 0;   // tenths of a microsecond, see DecodeTolerances
  bool cutRepetition = false;  // see DecodeTolerances

  DecodeTolerances Decode() const {
    return {static_cast<float>(length),
            static_cast<float>(mark),
            static_cast<float>(gap),
            absolute,
            longGap,
            minPause,
            cutRepetition};
  }
};

// Round to the nearest integer, halves to the even neighbour. Adding and
// removing 2^52 rounds in the default round-to-nearest-even mode without a
// library call (valid as long as the build does not allow reassociation, which
// no build type of ours does); values of 2^52 and more are already integers.
inline double RoundHalfEven(double x) {
  constexpr double kTwo52 = 4503599627370496.0;
  const double a = std::fabs(x);
  if (!(a < kTwo52)) return x;  // also passes NaN through
  const double r = (a + kTwo52) - kTwo52;
  return x < 0 ? -r : r;
}

// The allowance for comparing `learned` with `reference`: round(tm) or
// round(tg) when tg >= 1, else round(|reference| * tm) or round(|reference| * tg);
// the mark tolerance applies when learned >= 1.
inline double ToleranceAllowance(double learned, double reference, float tm, float tg) {
  const double t = learned >= 1 ? static_cast<double>(tm) : static_cast<double>(tg);
  if (tg >= 1.0F) return RoundHalfEven(t);
  return RoundHalfEven(std::fabs(reference) * t);
}

// Learned value a, synthesised value b: false for opposite signs, otherwise
// |b| - t < |a| < |b| + t, strict on both sides, where t is the allowance
// plus `absolute`.
inline bool WithinTolerance(double a, double b, float tm, float tg, std::int32_t absolute = 0) {
  if ((a > 0 && b < 0) || (a < 0 && b > 0)) return false;
  const double t = ToleranceAllowance(a, b, tm, tg) + absolute;
  const double absA = std::fabs(a);
  const double absB = std::fabs(b);
  return absB - t < absA && absA < absB + t;
}

inline bool DecodeTolerances::Within(double a, double b, float tm, float tg) const {
  if (longGap > 0 && b <= -longGap && a <= -minPause) return true;
  return WithinTolerance(a, b, tm, tg, absolute);
}

}  // namespace rct::waveform
