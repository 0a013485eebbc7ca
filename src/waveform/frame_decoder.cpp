// The frame decoder: TIRDecoding::Decode and its matcher.
//
// The matcher synthesises the protocol part by part into the duration list
// and keeps the merged list S (adjacent runs of one sign summed) alongside,
// so every comparison reads S directly. Trying a symbol means: remember the
// list lengths, emit, compare, rewind. Nothing is allocated per comparison;
// the lists keep their capacity from one attempt to the next.
//
// Comparisons inside one parameter part restart at the part's first entry, as
// the decoding rules say; entries that earlier digits already proved (and
// that can no longer change, i.e. all but the last run) are not compared
// again. Their verdict and their largest deviation are carried along instead,
// which gives the same answers as comparing them anew.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "protocol/conversions.h"
#include "waveform/ir_decoding.h"

namespace rct::waveform {

using protocol::TCodePartRec;

namespace {

// Deviation of learned a from synthesised b beyond the absolute allowance:
// absolute, or relative to |b|.
double Deviation(double a, double b, bool relative, std::int32_t absolute) {
  double d = std::fabs(a - b);
  if (absolute != 0) d = std::max(0.0, d - absolute);
  if (!relative) return d;
  const double ref = std::fabs(b);
  if (ref == 0) return d == 0 ? 0 : std::numeric_limits<double>::infinity();
  return d / ref;
}

bool OppositeSigns(double a, double b) {
  return (a > 0 && b < 0) || (a < 0 && b > 0);
}

std::int64_t ReadDigits(std::span<const std::uint8_t> digits, std::int64_t radix) {
  // Modulo 2^64, like RadixToInt.
  std::uint64_t v = 0;
  for (const std::uint8_t d : digits) v = v * static_cast<std::uint64_t>(radix) + d;
  return static_cast<std::int64_t>(v);
}

std::uint8_t ByteWidth(std::int64_t bits) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(bits, 0, 255));
}

}  // namespace

struct TIRDecoding::Matcher {
  // A point in the synthesised signal to rewind to, with the running figures
  // of the part being decoded.
  struct Snapshot {
    std::size_t durations = 0;
    std::size_t merged = 0;
    std::int64_t mergedLast = 0;
    std::int64_t running = 0;  // the part's duration so far (us)
    std::int32_t from = 0;     // first entry not yet proved
    double proved = 0;         // largest deviation among proved entries
  };

  // Where a binary parameter part ended on a partial last digit.
  struct ResumePoint {
    bool valid = false;
    std::int32_t validFor = 0;  // ordinal of the part whose failure uses it
    std::size_t seq = 0;
    std::int32_t part = 0;
    std::int32_t ordinal = 0;
    std::int64_t elapsed = 0;
    std::int32_t digitsBefore = 0;
    std::int32_t cursor = 0;
    std::size_t results = 0;
    Snapshot before;
  };

  struct ScoreResult {
    bool ok = false;
    double score = 0;
  };

  Matcher(TIRDecoding& d, const DecodeInput& in, std::span<const std::int32_t> l,
          protocol::TTrueParaArray& r)
      : dec(d),
        pp(*d.parsed_),
        learned(l),
        periods(in.learnedPeriods),
        tol(in.tolerances),
        modulated(in.modulated),
        results(r) {}

  TIRDecoding& dec;
  const ParsedProtocol& pp;
  std::span<const std::int32_t> learned;
  std::span<const std::int64_t> periods;
  DecodeTolerances tol;
  bool modulated;
  bool markFirst = true;
  protocol::TTrueParaArray& results;

  std::int32_t cursor = 0;
  bool hasRepeated = false;
  bool trailing = false;
  std::int32_t failPosition = -1;
  bool learnedEnded = false;       // the failure is that the learned signal ended
  std::int32_t learnedOffset = 0;  // 1 when a lead gap was put in front
  ResumePoint resume;

  // ----- the synthesised signal

  std::int32_t SizeS() const { return static_cast<std::int32_t>(dec.merged_.size()); }
  std::int64_t S(std::int32_t k) const { return dec.merged_[static_cast<std::size_t>(k)]; }
  std::int32_t SizeL() const { return static_cast<std::int32_t>(learned.size()); }
  std::int64_t L(std::int32_t k) const { return learned[static_cast<std::size_t>(k)]; }
  std::int32_t SizeQ() const { return static_cast<std::int32_t>(periods.size()); }
  std::int64_t Q(std::int32_t k) const { return periods[static_cast<std::size_t>(k)]; }
  // Periods of S, read straight from the merged list (a leading gap skipped).
  std::int32_t PeriodOffset() const { return SizeS() > 0 && S(0) < 0 ? 1 : 0; }
  std::int32_t SizeP() const { return std::max(0, (SizeS() - PeriodOffset()) / 2); }
  std::int64_t P(std::int32_t k) const {
    const std::int32_t i = PeriodOffset() + 2 * k;
    return std::llabs(S(i)) + std::llabs(S(i + 1));
  }

  Snapshot Take(std::int64_t running = 0, std::int32_t from = 0, double proved = 0) const {
    Snapshot s;
    s.durations = dec.durations_.size();
    s.merged = dec.merged_.size();
    s.mergedLast = dec.merged_.empty() ? 0 : dec.merged_.back();
    s.running = running;
    s.from = from;
    s.proved = proved;
    return s;
  }
  void Restore(const Snapshot& s) {
    dec.durations_.resize(s.durations);
    dec.merged_.resize(s.merged);
    if (s.merged > 0) dec.merged_.back() = s.mergedLast;
  }

  void Fail(std::int32_t k, bool ended = false) {
    dec.errorIndex_ = k;
    failPosition = k;
    learnedEnded = ended;
  }
  void Note(std::int32_t k, bool ended = false) {
    failPosition = k;
    learnedEnded = ended;
  }

  // ----- comparisons

  // Learned a and synthesised b (gaps or periods, as magnitudes): a pause
  // between frames on both sides (DecodeTolerances::longGap).
  bool LongPair(double a, double b) const {
    return tol.longGap > 0 && b >= tol.longGap && a >= tol.minPause;
  }

  // Prefix comparison of S with the learned list from k0; entries before
  // `from` are known to match. *mOut receives the last index looked at.
  std::int32_t Prefix(std::int32_t k0, float tm, float tg, std::int32_t from,
                      std::int32_t* mOut = nullptr) {
    const std::int32_t sizeS = SizeS();
    const std::int32_t sizeL = SizeL();
    if (sizeS == 0) {  // nothing sent yet, nothing to contradict
      if (mOut != nullptr) *mOut = 0;
      return 1;
    }
    if (sizeL == 0) {
      Fail(0, true);
      return -5;
    }
    const std::int32_t m = std::min(sizeL, sizeS) - 1;
    for (std::int32_t k = std::max({k0, from, 0}); k < m; ++k) {
      if (!tol.Within(static_cast<double>(L(k)), static_cast<double>(S(k)), tm, tg)) {
        Fail(k);
        // A mismatch at entry 0 must not read as the result 0 ("exact").
        return k > 0 ? -k : -1;
      }
    }
    if (mOut != nullptr) *mOut = m;
    if (sizeS > 409 && sizeS == sizeL && S(sizeS - 1) < 0) return 1;
    const auto s = static_cast<double>(S(m));
    const auto l = static_cast<double>(L(m));
    std::int32_t r;
    if (OppositeSigns(s, l)) {
      r = -3;
    } else if (sizeS < sizeL) {
      // The last synthesised run may still grow with the next part.
      r = std::fabs(s) < std::fabs(l) ? 2 : (tol.Within(l, s, tm, tg) ? 1 : -4);
    } else if (sizeS == sizeL) {
      r = (s > 0 && std::fabs(s) >= std::fabs(l) && !tol.Within(l, s, tm, tg)) ? -4 : 1;
    } else if (sizeS == sizeL + 1) {
      // The learned list never holds the final gap.
      r = S(sizeS - 1) > 0 ? -6 : (tol.Within(l, s, tm, tg) ? 1 : -4);
    } else {
      r = -5;
    }
    // -5 and -6: the protocol sends more than the learned signal holds.
    if (r < 0) Fail(m, r == -5 || r == -6);
    return r;
  }

  // Score comparison from k0: every entry within its tolerance (not strict),
  // the score being the largest deviation among the counted entries.
  ScoreResult Score(std::int32_t k0, bool dropLast, std::int32_t from, double proved) {
    return ScoreOver(k0, SizeS() - (dropLast ? 1 : 0), from, proved,
                     [this](std::int32_t k) { return S(k); });
  }

  // Score as it would be after sending `list`, without sending it: for a list
  // whose runs alternate and whose first run does not join the last one sent,
  // so that every duration of it becomes a run of its own.
  bool Appends(const ParsedDurations& list) const {
    if (!list.ok || list.us.empty()) return false;
    const std::int64_t last = dec.merged_.empty() ? 0 : dec.merged_.back();
    std::int64_t previous = last;
    for (const std::int64_t v : list.us) {
      if (v == 0 || v > 214748364 || v < -214748364) return false;
      if ((previous > 0 && v > 0) || (previous < 0 && v < 0)) return false;
      previous = v;
    }
    return true;
  }
  ScoreResult ScoreAppended(std::int32_t k0, std::int32_t from, double proved,
                            const ParsedDurations& list) {
    const std::int32_t sizeBefore = SizeS();
    const auto n = static_cast<std::int32_t>(list.us.size());
    return ScoreOver(k0, sizeBefore + n, from, proved, [&](std::int32_t k) {
      return k < sizeBefore ? S(k) : list.us[static_cast<std::size_t>(k - sizeBefore)] * 10;
    });
  }

  template <class RunAt>
  ScoreResult ScoreOver(std::int32_t k0, std::int32_t sizeS, std::int32_t from, double proved,
                        RunAt runAt) {
    const std::int32_t m = std::min(SizeL(), sizeS) - 1;
    if (k0 > m) return {true, 0};
    std::int32_t start = std::max(k0, 0);
    double score = 0;
    if (from > start) {
      score = proved;
      start = from;
    }
    const bool relative = tol.gap < 1.0F;
    const int shape = dec.symbolShape_;
    for (std::int32_t k = start; k <= m; ++k) {
      const auto a = static_cast<double>(L(k));
      const auto b = static_cast<double>(runAt(k));
      if (OppositeSigns(a, b)) {
        Note(k);
        return {};
      }
      const double d = LongPair(-a, -b) ? 0 : Deviation(a, b, relative, tol.absolute);
      if (a >= 1) {
        if (d > tol.mark) {
          Note(k);
          return {};
        }
        if (shape != 0) score = std::max(score, d);
      } else {
        if (d > tol.gap) {
          Note(k);
          return {};
        }
        if (shape != 1) score = std::max(score, d);
      }
    }
    return {true, score};
  }

  // Largest counted deviation over [a, b), entries known to pass.
  double ScoreRange(std::int32_t a, std::int32_t b) const {
    const bool relative = tol.gap < 1.0F;
    const int shape = dec.symbolShape_;
    double score = 0;
    for (std::int32_t k = a; k < b; ++k) {
      const auto la = static_cast<double>(L(k));
      const auto sb = static_cast<double>(S(k));
      const double d = LongPair(-la, -sb) ? 0 : Deviation(la, sb, relative, tol.absolute);
      if (la >= 1 ? shape != 0 : shape != 1) score = std::max(score, d);
    }
    return score;
  }

  std::int32_t PeriodPrefix(std::int32_t k0, float tg) {
    const std::int32_t np = SizeP();
    const std::int32_t nq = SizeQ();
    const std::int32_t last = nq < np ? nq - 2 : np - 1;
    // When S ends with a gap, its last period is not complete: the next part
    // may open with a gap that joins it (bi-phase digits do). Shorter than
    // the learned period, it is "still growing", as the prefix comparison of
    // modulated signals says of the last run, and is judged once complete.
    const bool lastOpen = SizeS() > 0 && S(SizeS() - 1) < 0 && np <= nq;
    bool growing = false;
    for (std::int32_t k = std::max(k0, 0); k <= last; ++k) {
      const auto q = static_cast<double>(Q(k));
      const auto p = static_cast<double>(P(k));
      if (lastOpen && k == np - 1 && p < q) {
        growing = true;
        continue;
      }
      if (!(LongPair(q, p) || WithinTolerance(q, p, tg, tg, 2 * tol.absolute))) {
        Fail(k);
        return k > 0 ? -k : -1;
      }
    }
    if (np >= nq + 2) {
      Note(nq, true);
      return -2;
    }
    return growing ? 2 : 1;
  }

  ScoreResult PeriodScore(std::int32_t k0, float tg) {
    const std::int32_t m = std::min(SizeP(), SizeQ()) - 1;
    const std::int32_t start = std::max(k0, 0);
    if (start > m) return {true, 0};
    const bool relative = tg < 1.0F;
    double score = 0;
    for (std::int32_t k = start; k <= m; ++k) {
      const auto q = static_cast<double>(Q(k));
      const auto p = static_cast<double>(P(k));
      const double d = LongPair(q, p) ? 0 : Deviation(q, p, relative, 2 * tol.absolute);
      if (d > tg) {
        Note(k);
        return {};
      }
      score = std::max(score, d);
    }
    return {true, score};
  }

  // The comparison of a part that is sent, not decoded.
  std::int32_t Compare(std::int32_t k0, float tm, float tg, std::int32_t from = 0,
                       std::int32_t* mOut = nullptr) {
    if (modulated) return Prefix(k0, tm, tg, from, mOut);
    if (mOut != nullptr) *mOut = 0;
    return PeriodPrefix(k0, tg);
  }

  // Sums of the magnitudes up to the shorter list's second-last entry agree.
  std::int32_t LengthCompare() const {
    const std::int32_t upTo = std::min(SizeS(), SizeL()) - 2;
    if (upTo < 0) return 1;
    double sumS = 0;
    double sumL = 0;
    for (std::int32_t k = 0; k <= upTo; ++k) {
      const double s = std::fabs(static_cast<double>(S(k)));
      const double l = std::fabs(static_cast<double>(L(k)));
      if (S(k) < 0 && L(k) < 0 && LongPair(l, s)) continue;  // pauses differ freely
      sumS += s;
      sumL += l;
    }
    return WithinTolerance(sumS, sumL, tol.length, tol.length) ? 1 : -1;
  }

  // After the last frame: does the synthesised signal end where the learned
  // one does?
  std::int32_t FinalCheck() {
    if (modulated) {
      const std::int32_t sizeS = SizeS();
      const std::int32_t n = sizeS > 0 && S(sizeS - 1) > 0 ? sizeS : sizeS - 1;
      if (n < SizeL()) {
        if (hasRepeated) return kMatchContinues;
        Note(std::max(n, 0));
        return kMatchNothingRepeats;
      }
      if (n > SizeL()) {
        Note(SizeL(), true);
        return kMatchSynthLonger;
      }
      if (tol.Within(static_cast<double>(L(n - 1)), static_cast<double>(S(n - 1)), tol.mark,
                     tol.gap)) {
        return kMatchExact;
      }
      Note(n - 1);
      return kMatchLastMarkDiffers;
    }
    const std::int32_t p = SizeP();
    const std::int32_t q = SizeQ();
    if (p < q) {
      if (hasRepeated) return kMatchContinues;
      Note(p);
      return kMatchNothingRepeats;
    }
    if (p == q || p == q + 1) return kMatchExact;
    Note(q, true);
    return kMatchSynthLonger;
  }

  void AdvanceCursor() {
    const std::int32_t last = SizeS() - 1;
    cursor = modulated ? last : last / 2 - 1;
  }

  // ----- parts

  void AppendResult(const TCodePartRec& rec, std::int64_t value, std::int64_t bits) {
    protocol::TTruePara para;
    para.id = static_cast<std::uint8_t>(rec.id);
    para.name.Assign(rec.name.View());
    para.value = value;
    para.digits = ByteWidth(bits);
    para.isToggle = rec.kind == protocol::kKindToggle ? 1 : 0;
    results.push_back(para);
  }

  void FinishParam(const PartRef& ref, std::int64_t radix, std::int64_t bits, std::int64_t running,
                   std::int64_t& dur) {
    TCodePartRec& rec = pp.parts[static_cast<std::size_t>(ref.d)].node->CodePart();
    const std::int64_t value = ReadDigits(dec.partDigits_, radix);
    AppendResult(rec, value, bits);
    rec.value = value;
    rec.span = static_cast<std::int32_t>(
        std::min<std::int64_t>(running, std::numeric_limits<std::int32_t>::max()));
    dur = running;
    AdvanceCursor();
  }

  // The list a mark-first trial sends for symbol j: binary parts send digits
  // exactly as synthesis does (LastZero/LastOne, symbol 3 alternation).
  const ParsedDurations& CandidateList(std::int32_t j, bool binary, std::int32_t emitFrame,
                                       bool lastOfFrame, std::int32_t bitPosition) {
    if (binary && j <= 1) return dec.BinaryDigitList(j == 1, emitFrame, lastOfFrame, bitPosition);
    return dec.Symbol(j).durations;
  }

  // Mark-first parameter part: every symbol is tried for every digit and the
  // best-scoring one kept.
  bool DecodeScored(const PartRef& ref, bool lastPart, std::int32_t digitsBefore,
                    std::int64_t& dur) {
    const std::int32_t n = dec.Digits(ref.d);
    const std::int32_t c0 = cursor;
    const bool binary = dec.FormOf() == DigitForm::kBinary;
    const bool lsbFirst = pp.lsbFirst;
    const std::int32_t symbols = dec.symbolCount_;
    dec.partDigits_.assign(static_cast<std::size_t>(n), 0);
    std::int32_t from = std::max(c0, 0);
    double proved = 0;
    std::int64_t running = 0;
    for (std::int32_t pos = 1; pos <= n; ++pos) {
      const Snapshot before = Take();
      const bool lastDigit = pos == n;
      const bool lastOfFrame = lastDigit && lastPart;
      const std::int32_t bitPosition = digitsBefore + pos;
      std::int32_t best = -1;
      double bestScore = 0;
      for (std::int32_t j = 0; j < symbols; ++j) {
        if (dec.Symbol(j).blank) continue;
        Restore(before);
        const ParsedDurations& list =
            CandidateList(j, binary, ref.emitFrame, lastOfFrame, bitPosition);
        ScoreResult sr;
        bool sent = false;
        if (modulated && Appends(list)) {
          sr = ScoreAppended(c0, from, proved, list);
        } else {
          dec.EmitList(list);
          sent = true;
          sr = modulated ? Score(c0, false, from, proved) : PeriodScore(c0, tol.gap);
        }
        if (!sr.ok) {
          if (best >= 0) break;
          // The last digit's final gap may merge with a gap that opens the
          // next part: judge the digit without it.
          if (!(modulated && lastDigit && dec.NextIsGapFixed(ref.d))) continue;
          if (!sent) dec.EmitList(list);
          sr = Score(c0, true, from, proved);
          if (!sr.ok) continue;
        }
        if (best < 0 || sr.score < bestScore) {
          best = j;
          bestScore = sr.score;
        }
      }
      if (best < 0) {
        const auto count = static_cast<std::int32_t>(dec.durations_.size());
        dec.errorIndex_ = modulated ? count - 1 : count / 2 - 1;
        return false;
      }
      Restore(before);
      running += dec.EmitList(CandidateList(best, binary, ref.emitFrame, lastOfFrame, bitPosition));
      dec.partDigits_[static_cast<std::size_t>(lsbFirst ? n - pos : pos - 1)] =
          static_cast<std::uint8_t>(best);
      if (modulated) {
        // All runs but the last are final now; those the trial compared are proved.
        const std::int32_t provedEnd = std::min(SizeS() - 1, SizeL());
        if (provedEnd > from) {
          proved = std::max(proved, ScoreRange(from, provedEnd));
          from = provedEnd;
        }
      }
    }
    FinishParam(ref, symbols, static_cast<std::int64_t>(n) * dec.bitsPerSymbol_, running, dur);
    return true;
  }

  // Tolerances of the gap-first digit trials.
  void GapFirstTolerances(float& tm, float& tg) {
    tm = tol.mark;
    tg = tol.gap;
    if (!modulated) return;
    // Bi-phase digits differ by one half-bit; loose tolerances would let the
    // wrong one through. Two-duration symbols get a little more room.
    const float cap = dec.Symbol(0).durations.us.size() > 1 ? 0.2F : 0.15F;
    if (tm > cap || tm > 1.0F) tm = cap;
    if (tg > cap || tg > 1.0F) tg = cap;
  }

  // Gap-first binary digit `pos` sent as one, from `before`.
  bool TryOne(const PartRef& ref, std::int32_t pos, std::int32_t n, bool lastPart,
              std::int32_t digitsBefore, float tm, float tg, Snapshot& state) {
    const std::int32_t c0 = cursor;
    const std::int64_t e = dec.EmitList(
        dec.BinaryDigitList(true, ref.emitFrame, pos == n && lastPart, digitsBefore + pos));
    std::int32_t m = 0;
    if (Compare(c0, tm, tg, state.from, &m) <= 0) return false;
    dec.partDigits_[static_cast<std::size_t>(pp.lsbFirst ? n - pos : pos - 1)] = 1;
    state.running += e;
    state.from = std::max(state.from, m);
    return true;
  }

  bool DecodeGapFirst(const PartRef& ref, bool firstPartOfFrame, bool lastPart,
                      std::int32_t digitsBefore, std::int64_t& dur, const ResumePoint& here) {
    const std::int32_t n = dec.Digits(ref.d);
    const std::int32_t c0 = cursor;
    const bool lsbFirst = pp.lsbFirst;
    float tm = 0;
    float tg = 0;
    GapFirstTolerances(tm, tg);
    auto index = [&](std::int32_t pos) {
      return static_cast<std::size_t>(lsbFirst ? n - pos : pos - 1);
    };

    const bool hex = !dec.Symbol(9).empty;
    if (hex || !dec.Symbol(2).empty) {
      const std::int32_t top = hex ? 15 : 3;
      dec.partDigits_.assign(static_cast<std::size_t>(n), 0);
      std::int32_t from = std::max(c0, 0);
      std::int64_t running = 0;
      for (std::int32_t pos = 1; pos <= n; ++pos) {
        const Snapshot before = Take();
        bool found = false;
        for (std::int32_t j = top; j >= 0 && !found; --j) {
          if (dec.Symbol(j).blank) continue;
          Restore(before);
          const std::int32_t mergedBefore = SizeS();
          const std::int64_t e = dec.EmitList(dec.Symbol(j).durations);
          if (firstPartOfFrame && SizeS() == mergedBefore) continue;
          std::int32_t m = 0;
          if (Compare(c0, tm, tg, from, &m) > 0) {
            found = true;
            dec.partDigits_[index(pos)] = static_cast<std::uint8_t>(j);
            running += e;
            from = std::max(from, m);
          }
        }
        if (!found) return false;
      }
      FinishParam(ref, hex ? 16 : 4, static_cast<std::int64_t>(n) * (hex ? 4 : 2), running, dur);
      return true;
    }

    // Binary: try 0, then 1; on a dead end, step back to the last digit whose
    // 0 was only a partial match and send 1 there instead.
    dec.FillDigits(DigitForm::kBinary,
                   pp.parts[static_cast<std::size_t>(ref.d)].node->CodePart().value, n);
    dec.partDigits_ = dec.digits_;
    bool haveFallback = false;
    std::int32_t fallbackPos = 0;
    Snapshot fallback;
    Snapshot state = Take(0, std::max(c0, 0));
    std::int32_t pos = 1;
    while (pos <= n) {
      const Snapshot before = state;
      const bool lastDigit = pos == n;
      const std::int64_t e = dec.EmitList(
          dec.BinaryDigitList(false, ref.emitFrame, lastDigit && lastPart, digitsBefore + pos));
      std::int32_t m = 0;
      const std::int32_t r = Compare(c0, tm, tg, before.from, &m);
      if (r > 0) {
        dec.partDigits_[index(pos)] = 0;
        state = Take(before.running + e, std::max(before.from, m));
        if (lastDigit) {
          if (r == 2) RecordResume(here, before);
          break;
        }
        if (r == 2 || pos == 1) {
          haveFallback = true;
          fallbackPos = pos;
          fallback = before;
        } else {
          haveFallback = false;
        }
        ++pos;
        continue;
      }
      Restore(before);
      state = before;
      if (TryOne(ref, pos, n, lastPart, digitsBefore, tm, tg, state)) {
        state = Take(state.running, state.from);
        ++pos;
        continue;
      }
      if (!haveFallback) return false;
      Restore(fallback);
      state = fallback;
      pos = fallbackPos;
      haveFallback = false;
      if (!TryOne(ref, pos, n, lastPart, digitsBefore, tm, tg, state)) return false;
      state = Take(state.running, state.from);
      ++pos;
    }
    FinishParam(ref, 2, n, state.running, dur);
    return true;
  }

  void RecordResume(const ResumePoint& here, const Snapshot& before) {
    resume = here;
    resume.valid = true;
    resume.validFor = here.ordinal + 1;
    resume.before = before;
    dec.resumeDigits_ = dec.partDigits_;
  }

  // Runs a binary parameter part again from its last digit, sending 1.
  bool ResumeLastDigit(const PartRef& ref, bool lastPart, std::int32_t digitsBefore,
                       std::int64_t& dur) {
    const std::int32_t n = dec.Digits(ref.d);
    float tm = 0;
    float tg = 0;
    GapFirstTolerances(tm, tg);
    dec.partDigits_ = dec.resumeDigits_;
    Snapshot state = resume.before;
    if (!TryOne(ref, n, n, lastPart, digitsBefore, tm, tg, state)) return false;
    FinishParam(ref, 2, n, state.running, dur);
    return true;
  }

  bool MatchPart(const PartRef& ref, bool copiedFrame, bool firstPartOfFrame, bool lastPart,
                 std::int32_t digitsBefore, std::int64_t elapsed, std::int64_t& dur,
                 const ResumePoint& here) {
    const ParsedPart* def = ref.d >= 0 ? &pp.parts[static_cast<std::size_t>(ref.d)] : nullptr;
    const bool linked = pp.parts[static_cast<std::size_t>(ref.p)].linked;
    // A parameter part is decoded at its first occurrence; when repetitions
    // send it again it is checked against that value, as the repetitions of
    // any protocol are, and yields no second parameter.
    std::uint8_t& decodedBefore = dec.decodedParts_[static_cast<std::size_t>(ref.p)];
    if (def != nullptr && def->isData && def->isParam && !def->hasFormula && !linked &&
        !copiedFrame && decodedBefore == 0) {
      const bool ok =
          markFirst ? DecodeScored(ref, lastPart, digitsBefore, dur)
                    : DecodeGapFirst(ref, firstPartOfFrame, lastPart, digitsBefore, dur, here);
      if (ok) decodedBefore = 1;
      return ok;
    }
    const std::int32_t c0 = cursor;
    if (def != nullptr && !def->isData) {
      const ParsedFixed& fixed = dec.Fixed(ref.d);
      if (fixed.hasAlternatives) {
        float tm = tol.mark;
        float tg = tol.gap;
        if (!markFirst) GapFirstTolerances(tm, tg);
        const Snapshot start = Take();
        // The alternative index is a byte: later alternatives cannot be chosen.
        const std::size_t count = std::min<std::size_t>(fixed.alternatives.size(), 256);
        for (std::size_t alt = 0; alt < count; ++alt) {
          Restore(start);
          dur = dec.EmitFixedList(ref, elapsed, &fixed.alternatives[alt]);
          if (Compare(c0, tm, tg) > 0) {
            dec.alternativeIndex_ = static_cast<std::uint8_t>(alt);
            AdvanceCursor();
            return true;
          }
        }
        return false;
      }
    }
    dur = dec.EmitPart(ref, lastPart, digitsBefore, elapsed);
    if (Compare(c0, tol.mark, tol.gap) <= 0) return false;
    AdvanceCursor();
    return true;
  }

  void RecordFailure(std::int32_t result, std::int32_t repetitions, std::int32_t frame,
                     std::int32_t part, const protocol::TMyTeeMode* node) {
    const std::int32_t at = failPosition;
    if (at - learnedOffset < dec.failure_.errorIndex) return;  // an earlier attempt got further
    DecodeFailure& f = dec.failure_;
    f = DecodeFailure{};
    f.result = result;
    f.repetitions = repetitions;
    f.frame = frame;
    f.part = part;
    f.partNode = node;
    f.inPeriods = !modulated;
    f.learnedEnded = learnedEnded;
    // Positions count in the caller's learned list, without a lead gap put in front.
    f.errorIndex = std::max(at - learnedOffset, -1);
    if (at < 0) return;
    if (modulated) {
      f.hasLearned = at < SizeL();
      if (f.hasLearned) f.learned = L(at);
      f.hasExpected = at < SizeS();
      if (f.hasExpected) f.expected = S(at);
    } else {
      f.hasLearned = at < SizeQ();
      if (f.hasLearned) f.learned = Q(at);
      f.hasExpected = at < SizeP();
      if (f.hasExpected) f.expected = P(at);
    }
  }

  // Matches the frame sequence for n repetitions; returns the matcher result.
  std::int32_t Run(std::uint8_t n) {
    dec.errorIndex_ = -1;
    dec.ClearWave();
    dec.repetitionCount_ = n;
    const protocol::FrameSequenceFlags flags =
        protocol::FrameSequence(*dec.tree_, n, dec.sequence_);
    hasRepeated = flags.hasRepeated;
    trailing = flags.repeatedNotLast;
    results.clear();
    dec.decodedParts_.assign(pp.parts.size(), 0);
    cursor = 0;
    resume.valid = false;
    Note(-1);

    const std::size_t seqCount = dec.sequence_.size();
    std::size_t s = 0;
    std::int32_t k = 0;
    std::int32_t ordinal = 0;
    std::int64_t elapsed = 0;
    std::int32_t digitsBefore = 0;
    while (s < seqCount) {
      const auto frame = static_cast<std::int32_t>(dec.sequence_[s].frame->Index());
      const ParsedFrame& f = pp.frames[static_cast<std::size_t>(frame)];
      const ParsedFrame& source = pp.frames[static_cast<std::size_t>(f.source)];
      if (k == source.partCount) {
        dec.WriteFrameSpan(frame, elapsed);
        ++s;
        k = 0;
        elapsed = 0;
        digitsBefore = 0;
        continue;
      }
      if (resume.valid && resume.validFor != ordinal) resume.valid = false;

      ResumePoint here;
      here.seq = s;
      here.part = k;
      here.ordinal = ordinal;
      here.elapsed = elapsed;
      here.digitsBefore = digitsBefore;
      here.cursor = cursor;
      here.results = results.size();

      PartRef ref = dec.ResolvePart(frame, source.firstPart + k);
      bool lastPart = pp.parts[static_cast<std::size_t>(ref.p)].lastInFrame;
      bool copied = f.copy;
      std::int64_t dur = 0;
      bool ok = MatchPart(ref, copied, k == 0, lastPart, digitsBefore, elapsed, dur, here);
      if (!ok && resume.valid && resume.validFor == ordinal) {
        // Back to the binary part before, whose last digit matched only in
        // part, and send 1 there.
        const ResumePoint back = resume;
        resume.valid = false;
        s = back.seq;
        k = back.part;
        ordinal = back.ordinal;
        elapsed = back.elapsed;
        digitsBefore = back.digitsBefore;
        cursor = back.cursor;
        results.resize(back.results);
        Restore(back.before);
        const auto backFrame = static_cast<std::int32_t>(dec.sequence_[s].frame->Index());
        const ParsedFrame& bf = pp.frames[static_cast<std::size_t>(backFrame)];
        ref = dec.ResolvePart(backFrame,
                              pp.frames[static_cast<std::size_t>(bf.source)].firstPart + k);
        lastPart = pp.parts[static_cast<std::size_t>(ref.p)].lastInFrame;
        ok = ResumeLastDigit(ref, lastPart, digitsBefore, dur);
      }
      if (!ok) {
        const std::int32_t result = -(kMatchPartFailedBase + k);
        // A failure before the last frame: more repetitions will not help.
        if (s + 1 != seqCount) trailing = false;
        const auto failFrame = static_cast<std::int32_t>(dec.sequence_[s].frame->Index());
        RecordFailure(result, n, failFrame, k, pp.parts[static_cast<std::size_t>(ref.p)].node);
        return result;
      }
      elapsed += dur;
      if (ref.d >= 0 && pp.parts[static_cast<std::size_t>(ref.d)].isData) {
        digitsBefore += dec.Digits(ref.d);
      }
      ++k;
      ++ordinal;
    }
    const std::int32_t result = FinalCheck();
    if (result < 0) RecordFailure(result, n, -1, -1, nullptr);
    return result;
  }

  // Repetition count n without decoding again: synthesise with the values
  // found and compare what the extra repetition adds.
  std::int32_t Verify(std::uint8_t n) {
    dec.repetitionCount_ = n;
    dec.BuildWave();
    dec.decodedWaveReady_ = true;
    Note(-1);
    std::int32_t m;
    if (modulated) {
      m = Prefix(cursor, tol.mark, tol.gap, cursor);
      if (m > 0) m = LengthCompare();
      cursor = SizeS() - 1;
    } else {
      m = PeriodPrefix(cursor, tol.gap);
      if (m > 0) m = LengthCompare();
      cursor = SizeP() - 2;
    }
    if (m <= 0) {
      RecordFailure(m, n, -1, -1, nullptr);
      return m;
    }
    m = FinalCheck();
    if (m < 0) RecordFailure(m, n, -1, -1, nullptr);
    return m;
  }
};

bool TIRDecoding::Decode(std::span<const std::int32_t> learned,
                         std::span<const std::int64_t> learnedPeriods, bool markFirst,
                         std::int32_t leadGap, bool hasLeadGap, bool modulated,
                         protocol::TTrueParaArray& results, float lengthTolerance,
                         float markTolerance, float gapTolerance) {
  DecodeInput in;
  in.learned = learned;
  in.learnedPeriods = learnedPeriods;
  in.markFirst = markFirst;
  in.leadGap = leadGap;
  in.hasLeadGap = hasLeadGap;
  in.modulated = modulated;
  in.tolerances = {lengthTolerance, markTolerance, gapTolerance};
  return Decode(in, results);
}

bool TIRDecoding::Decode(const DecodeInput& in, protocol::TTrueParaArray& results) {
  failure_ = DecodeFailure{};
  decodedWaveReady_ = false;
  if (tree_ == nullptr || parsed_ == nullptr || parsed_->nodeCount <= 2) return false;
  // An empty signal holds nothing any protocol could have sent.
  if (in.learned.empty()) return false;

  Matcher matcher(*this, in, in.learned, results);
  matcher.markFirst = in.markFirst;
  std::int32_t m = 0;
  for (std::int32_t i = 1; i <= maxRepetitions_; ++i) {
    const auto n = static_cast<std::uint8_t>(i);
    if (i == 1 || matcher.trailing) {
      m = matcher.Run(n);
    } else {
      m = matcher.Verify(n);
      const bool ended = m == -5 || m == -6 || m == kMatchSynthLonger;
      // A repetition that breaks off into a pause where the protocol sends
      // on: the remote's own repeat signal (a leader and a mark, say), which
      // is no part of the code.
      const bool brokeOff = !failure_.inPeriods && failure_.hasLearned && failure_.hasExpected &&
                            in.tolerances.minPause > 0 &&
                            failure_.learned <= -in.tolerances.minPause && failure_.expected < 0 &&
                            failure_.expected > -in.tolerances.minPause;
      if (in.tolerances.cutRepetition && ((ended && failure_.learnedEnded) || brokeOff)) {
        // Repetitions 1 .. n - 1 matched whole; the signal stops in the next.
        repetitionCount_ = static_cast<std::uint8_t>(i - 1);
        decodedWaveReady_ = false;
        m = kMatchExact;
        break;
      }
    }
    if (!matcher.hasRepeated) break;
    if (m > 0) continue;
    if (m == 0) break;
    if (!matcher.trailing) break;
    if (i == maxRepetitions_) {
      m = 0;
      break;
    }
  }

  if (m < 0 && in.modulated && in.hasLeadGap) {
    // The learned signal may lack the protocol's opening gap: put it back.
    results.clear();
    leadGapLearned_.clear();
    leadGapLearned_.push_back(in.leadGap);
    leadGapLearned_.insert(leadGapLearned_.end(), in.learned.begin(), in.learned.end());
    Matcher second(*this, in, leadGapLearned_, results);
    second.markFirst = false;
    second.modulated = true;
    second.learnedOffset = 1;
    m = second.Run(1);
  }
  return m >= 0;
}

}  // namespace rct::waveform
