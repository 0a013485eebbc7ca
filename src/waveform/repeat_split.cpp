#include "waveform/repeat_split.h"

#include <cstddef>
#include <vector>

#include "waveform/tolerance.h"

namespace rct::waveform {
namespace {

// Separating gaps are grouped within 5 %; frames compare within 15 % (marks)
// and 20 % (gaps), loose enough for a learned signal's jitter.
constexpr float kSeparatorMark = 0.0F;
constexpr float kSeparatorGap = 0.05F;
constexpr float kFrameMark = 0.15F;
constexpr float kFrameGap = 0.2F;

struct Frame {
  std::size_t begin = 0;
  std::size_t end = 0;  // exclusive
  std::size_t Size() const { return end - begin; }
};

using Durations = std::span<const std::int32_t>;

void Append(protocol::UserStrArray& out, Durations d, Frame f) {
  out.insert(out.end(), d.begin() + static_cast<std::ptrdiff_t>(f.begin),
             d.begin() + static_cast<std::ptrdiff_t>(f.end));
}

// Frame `next` repeats frame `prev`: same non-zero length, every value of prev
// within tolerance of the value of next at the same distance from the end.
bool Repeats(Durations d, Frame prev, Frame next) {
  if (prev.Size() != next.Size() || prev.Size() == 0) return false;
  for (std::size_t i = 0; i < prev.Size(); ++i) {
    if (!WithinTolerance(d[prev.begin + i], d[next.begin + i], kFrameMark, kFrameGap)) {
      return false;
    }
  }
  return true;
}

}  // namespace

RepeatSplit SplitRepeat(std::span<const std::int32_t> durations) {
  RepeatSplit out;
  Durations d = durations;
  if (!d.empty() && d.back() < 0) d = d.first(d.size() - 1);
  const std::size_t n = d.size();

  // The widest gap; one only slightly wider than the current one does not
  // replace it, so the first of a group of similar gaps stays the reference.
  std::int32_t widest = 0;
  for (const std::int32_t g : d) {
    if (g < 0 && g < widest && !WithinTolerance(g, widest, kSeparatorMark, kSeparatorGap)) {
      widest = g;
    }
  }
  if (static_cast<std::int64_t>(widest) >= -kFrameSeparatorMinTenthsUs) {
    out.once.assign(d.begin(), d.end());
    return out;
  }

  std::vector<std::size_t> separators;
  for (std::size_t i = 0; i < n; ++i) {
    if (d[i] < 0 && WithinTolerance(d[i], widest, kSeparatorMark, kSeparatorGap)) {
      separators.push_back(i);
    }
  }
  const std::size_t k = separators.size();

  if (k == 1) {
    const std::size_t s0 = separators[0];
    const std::size_t m = n - 1 - s0;
    bool tailRepeats = m > 0 && s0 >= m;
    for (std::size_t i = 0; tailRepeats && i < m; ++i) {
      tailRepeats = WithinTolerance(d[s0 - 1 - i], d[n - 1 - i], kFrameMark, kFrameGap);
    }
    if (!tailRepeats) {
      out.once.assign(d.begin(), d.end());
      return out;
    }
    Append(out.once, d, {0, s0 - m});
    Append(out.repeat, d, {s0 - m, s0});
    out.repeat.push_back(widest);
    return out;
  }

  std::vector<Frame> frames;
  frames.reserve(k + 1);
  std::size_t begin = 0;
  for (const std::size_t s : separators) {
    frames.push_back({begin, s});
    begin = s + 1;
  }
  frames.push_back({begin, n});

  std::vector<bool> repeats(k);
  bool anyRepeat = false;
  for (std::size_t j = 0; j < k; ++j) {
    repeats[j] = Repeats(d, frames[j], frames[j + 1]);
    anyRepeat = anyRepeat || repeats[j];
  }
  if (!anyRepeat) {
    out.once.assign(d.begin(), d.end());
    return out;
  }

  auto addFrame = [&](protocol::UserStrArray& list, const Frame& f) {
    Append(list, d, f);
    list.push_back(widest);
  };

  if (repeats[0]) {
    for (std::size_t j = 0; j < k; ++j) {
      if (repeats[j]) {
        if (out.repeat.empty()) addFrame(out.repeat, frames[0]);
      } else {
        addFrame(out.tail, frames[j + 1]);
      }
    }
    return out;
  }

  for (std::size_t j = 0; j < k; ++j) {
    if (!repeats[j]) {
      if (out.repeat.empty()) {
        if (frames[j].Size() != 0) addFrame(out.once, frames[j]);
      } else {
        addFrame(out.tail, frames[j + 1]);
      }
    } else if (out.repeat.empty()) {
      addFrame(out.repeat, frames[j]);
    }
  }
  // A copy of the repeated frame at the end of A belongs to the repetitions.
  const std::size_t b = out.repeat.size();
  if (b > 0 && b < out.once.size()) {
    const std::size_t offset = out.once.size() - b;
    bool same = true;
    for (std::size_t i = 0; same && i < b; ++i) {
      same = WithinTolerance(out.once[offset + i], out.repeat[i], kFrameMark, kFrameGap);
    }
    if (same) out.once.resize(offset);
  }
  return out;
}

}  // namespace rct::waveform
