#include "waveform/identification.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace rct::waveform {

namespace {

// Pauses between frames from 20 ms on are taken as pauses, whatever their
// length (tenths of a microsecond).
constexpr std::int32_t kTimedLongGap = 200000;
// A learned gap shorter than this is never a pause (us).
constexpr double kMinPauseUs = 2000;

bool SameValues(const protocol::TTrueParaArray& a, const protocol::TTrueParaArray& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].value != b[i].value) return false;
  }
  return true;
}

}  // namespace

using protocol::TMyParamsList;
using protocol::TMyParamsListArr;

bool PassesCarrierFilter(std::uint32_t learnedHz, std::uint32_t protocolHz,
                         double frequencyTolerance) {
  if (learnedHz == kUnknownCarrier) return true;
  if (learnedHz <= kMaxUnmodulatedHz) return protocolHz <= kMaxUnmodulatedHz;
  if (protocolHz < kMaxUnmodulatedHz) return false;
  const auto t = static_cast<float>(frequencyTolerance);
  return WithinTolerance(static_cast<double>(learnedHz), static_cast<double>(protocolHz), t, t);
}

bool CarrierAgrees(std::uint32_t learnedHz, std::uint32_t protocolHz) {
  return PassesCarrierFilter(learnedHz, protocolHz, kCarrierBand);
}

double CurrentTimeStamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const double fraction =
      static_cast<double>(duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000) /
      1e6;
  // 25569 days lie between 1899-12-30 and 1970-01-01.
  constexpr double kUnixEpochDays = 25569.0;
  const double localSeconds =
      static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff) + fraction;
  return kUnixEpochDays + localSeconds / 86400.0;
}

SignalIdentifier::SignalIdentifier(protocol::TMyClientGsList& library) : library_(&library) {}

void SignalIdentifier::SetParseEveryUse(bool on) {
  parseEveryUse_ = on;
  decoder_.SetParseEveryUse(on);
  parsed_.clear();
}

void SignalIdentifier::Attach(std::size_t index) {
  protocol::TMyTeeView& tree = (*library_)[index].tree;
  if (parseEveryUse_) {
    decoder_.SetProtocol(&tree);
    return;
  }
  if (parsed_.size() < library_->size()) {
    parsed_.resize(library_->size());
    parsedChecked_.resize(library_->size(), 0);
  }
  std::shared_ptr<const ParsedProtocol>& cached = parsed_[index];
  if (cached == nullptr || (parsedChecked_[index] != pass_ && !cached->Describes(tree))) {
    cached = ParsedProtocol::Build(tree);
  }
  parsedChecked_[index] = pass_;
  decoder_.SetProtocol(&tree, cached);
}

void SignalIdentifier::ComputePeriods(std::span<const std::int32_t> learned,
                                      std::uint32_t learnedCarrier) {
  periods_.clear();
  figures_.Measure(learned);
  // A carrier of exactly 1000 Hz selects the protocols without carrier, so it
  // gets their period list too.
  if (learnedCarrier == kUnknownCarrier || learnedCarrier <= kMaxUnmodulatedHz) {
    LearnedPeriods(learned, periods_, runs_);
  }
}

const ProtocolSignature& SignalIdentifier::Signature(std::size_t index) {
  ++pass_;
  return SignatureInPass(index);
}

const ProtocolSignature& SignalIdentifier::SignatureInPass(std::size_t index) {
  if (signatures_.size() < library_->size()) signatures_.resize(library_->size());
  CachedSignature& cached = signatures_[index];
  // Trees keep their shape during one identification: checked once in it.
  if (cached.checked == pass_ && cached.signature.known) return cached.signature;
  cached.checked = pass_;
  const protocol::TMyClientGs& entry = (*library_)[index];
  if (!cached.signature.known || cached.root != &entry.tree.Root() ||
      cached.nodeCount != entry.tree.NodeCount()) {
    cached.root = &entry.tree.Root();
    cached.nodeCount = entry.tree.NodeCount();
    cached.signature = ComputeSignature(entry.tree, entry.markFirst, entry.hasLeadGap);
    if (table_.Size() == library_->size()) TableRow(index);
  }
  return cached.signature;
}

void SignalIdentifier::TableRow(std::size_t index) {
  const protocol::TMyClientGs& entry = (*library_)[index];
  const bool eligible = entry.kind == 1 || entry.kind == 2;
  if (!eligible) {
    table_.Set(index, false, ProtocolSignature{}, 0);
    return;
  }
  const NominalTiming nominal = Nominal(index);
  const auto shared = static_cast<std::int32_t>(
      nominal.marksShared ? std::lround(std::min(nominal.sharedMark, 1e8) * 10.0) : 0);
  table_.Set(index, true, signatures_[index].signature, shared);
}

std::span<const std::uint32_t> SignalIdentifier::Candidates(std::span<const std::int32_t> learned,
                                                            const DecodeTolerances& tolerances,
                                                            bool corrected) {
  candidates_.clear();
  if (!useIndex_ || learned.empty()) {
    for (std::size_t i = 0; i < library_->size(); ++i) {
      candidates_.push_back(static_cast<std::uint32_t>(i));
    }
    return candidates_;
  }
  if (table_.Size() != library_->size()) {
    table_.Reset(library_->size());
    tableFor_.assign(library_->size(), TableKey{});
  }
  // A row follows its entry: a tree put in its place (another root) or
  // another Kind makes it anew.
  for (std::size_t i = 0; i < library_->size(); ++i) {
    const protocol::TMyClientGs& entry = (*library_)[i];
    TableKey& key = tableFor_[i];
    if (key.root == &entry.tree.Root() && key.kind == entry.kind) continue;
    key.root = &entry.tree.Root();
    key.kind = entry.kind;
    if (entry.kind == 1 || entry.kind == 2) SignatureInPass(i);
    TableRow(i);
  }
  table_.Select(learned.front(), tolerances, corrected, candidates_);
  return candidates_;
}

bool SignalIdentifier::CarrierPasses(std::size_t index, std::uint32_t learnedCarrier,
                                     double frequencyTolerance) {
  const std::uint32_t carrier = (*library_)[index].tree.Protocol().carrier;
  if (learnedCarrier != carrierFor_ || frequencyTolerance != frequencyFor_ ||
      carrierPasses_.size() != library_->size()) {
    carrierFor_ = learnedCarrier;
    frequencyFor_ = frequencyTolerance;
    carrierPasses_.assign(library_->size(), CarrierVerdict{});
  }
  CarrierVerdict& v = carrierPasses_[index];
  if (!v.known || v.carrier != carrier) {
    v.known = true;
    v.carrier = carrier;
    v.passes = PassesCarrierFilter(learnedCarrier, carrier, frequencyTolerance);
  }
  return v.passes;
}

bool SignalIdentifier::DecodeEntry(std::size_t index, std::span<const std::int32_t> learned,
                                   std::uint32_t, const IdentifyTolerances& tolerances,
                                   bool indexed) {
  const protocol::TMyClientGs& entry = (*library_)[index];
  params_.clear();
  rejectedByIndex_ = false;
  // The decoder tries a second repetition of a signal that goes on after its
  // first frame unless it may cut repetitions short.
  const bool repetitions = decoder_.MaxRepetitions() >= 2 && !tolerances.cutRepetition;
  if (indexed && useIndex_ &&
      !figures_.MayDecode(SignatureInPass(index), tolerances.Decode(), repetitions)) {
    rejectedByIndex_ = true;
    return false;
  }
  ++decoded_;
  Attach(index);
  DecodeInput in;
  in.learned = learned;
  in.learnedPeriods = periods_;
  in.markFirst = entry.markFirst;
  in.leadGap = entry.leadGap;
  in.hasLeadGap = entry.hasLeadGap;
  in.modulated = entry.tree.Protocol().carrier > kMaxUnmodulatedHz;
  in.tolerances = tolerances.Decode();
  return decoder_.Decode(in, params_);
}

TMyParamsList SignalIdentifier::MakeResult(std::size_t index, std::uint32_t learnedCarrier,
                                           double timeStamp) const {
  const protocol::TProtocolRec& rec = (*library_)[index].tree.Protocol();
  TMyParamsList r;
  r.protocolIndex = static_cast<std::int32_t>(index);
  r.protocolName = std::string(rec.name.View().substr(0, 7));
  r.protocolTitle = std::string(rec.title.View().substr(0, 18));
  r.learnedCarrier = learnedCarrier;
  r.repetitionCount = decoder_.RepetitionCount();
  r.timeStamp = timeStamp;
  r.parameters = params_;
  return r;
}

bool SignalIdentifier::IdentifyAll(std::span<const std::int32_t> learned, TMyParamsListArr& results,
                                   std::uint32_t learnedCarrier,
                                   const IdentifyTolerances& tolerances) {
  results.clear();
  decoded_ = 0;
  ++pass_;
  ComputePeriods(learned, learnedCarrier);
  const double stamp = CurrentTimeStamp();
  for (const std::uint32_t i : Candidates(learned, tolerances.Decode(), false)) {
    const protocol::TMyClientGs& entry = (*library_)[i];
    if (entry.kind != 1 && entry.kind != 2) continue;
    if (!CarrierPasses(i, learnedCarrier, tolerances.frequency)) {
      continue;
    }
    if (DecodeEntry(i, learned, learnedCarrier, tolerances, true)) {
      results.push_back(MakeResult(i, learnedCarrier, stamp));
    }
  }
  return true;
}

bool SignalIdentifier::IdentifyOne(std::span<const std::int32_t> learned, TMyParamsListArr& results,
                                   std::uint32_t learnedCarrier, std::int32_t protocolIndex,
                                   const IdentifyTolerances& tolerances) {
  results.clear();
  if (protocolIndex < 0 || static_cast<std::size_t>(protocolIndex) >= library_->size()) {
    return false;
  }
  const auto index = static_cast<std::size_t>(protocolIndex);
  if (!PassesCarrierFilter(learnedCarrier, (*library_)[index].tree.Protocol().carrier,
                           tolerances.frequency)) {
    return false;
  }
  ++pass_;
  ComputePeriods(learned, learnedCarrier);
  if (DecodeEntry(index, learned, learnedCarrier, tolerances, false)) {
    results.push_back(MakeResult(index, learnedCarrier, CurrentTimeStamp()));
  }
  return true;
}

NominalTiming SignalIdentifier::Nominal(std::size_t index) {
  if (nominal_.size() < library_->size()) {
    nominal_.resize(library_->size());
    nominalKnown_.resize(library_->size(), 0);
  }
  if (nominalKnown_[index] != 0) return nominal_[index];
  nominalKnown_[index] = 1;
  NominalTiming& out = nominal_[index];
  // Rendered on a copy with every digit of every parameter the lowest symbol,
  // the highest, and the symbols in turn: the shortest runs any of them
  // sends, as a receiver would see them (merged).
  protocol::TMyTeeView copy;
  if (!protocol::CopyTree((*library_)[index].tree, copy)) return out;
  const auto layout = protocol::GetTrueParams(copy, false);
  TIRDecoding renderer;
  renderer.SetProtocol(&copy);
  const std::int64_t radix = std::max(renderer.SymbolCount(), 2);
  double mark = 0;
  double gap = 0;
  double longest = 0;
  for (int pattern = 0; pattern < 3; ++pattern) {
    std::vector<std::int64_t> values;
    for (const auto& p : layout ? *layout : protocol::TTrueParaArray{}) {
      std::int64_t v = 0;
      for (int digit = 0; digit < std::min<int>(p.digits, 62); ++digit) {
        const std::int64_t symbol = pattern == 0 ? 0 : pattern == 1 ? radix - 1 : digit % radix;
        if (v > (std::int64_t{1} << 56) / radix) break;
        v = v * radix + symbol;
      }
      values.push_back(v);
    }
    const auto count = static_cast<std::int32_t>(values.size());
    renderer.SetParamValues(values, count - 1, false);
    renderer.SetRepetitionCount(1);
    renderer.BuildWave();
    std::int64_t run = 0;
    auto close = [&]() {
      if (run > 0 && (mark == 0 || static_cast<double>(run) < mark)) {
        mark = static_cast<double>(run);
      }
      if (run < 0 && (gap == 0 || static_cast<double>(-run) < gap)) {
        gap = static_cast<double>(-run);
      }
      if (run < 0 && -run < kTimedLongGap) longest = std::max(longest, static_cast<double>(-run));
    };
    for (const std::int32_t d : renderer.Durations()) {
      if (d == 0) continue;
      if (run != 0 && (run > 0) == (d > 0)) {
        run += d;
      } else {
        close();
        run = d;
      }
    }
    // The last run is left out when it is a gap: nothing follows it.
    if (run > 0) close();
  }
  out.shortMark = mark / 10.0;
  out.shortGap = gap / 10.0;
  out.longestGap = longest / 10.0;
  // How far apart two symbols' durations lie where they differ: what the
  // decoder's choice of a digit rests on.
  double resolution = 0;
  auto note = [&](double d) {
    if (d >= 2 && (resolution == 0 || d < resolution)) resolution = d;
  };
  bool marksCompared = false;
  bool marksShared = true;
  if (const ParsedProtocol* parsed = renderer.Parsed()) {
    const std::int32_t used = std::min<std::int32_t>(
        std::max(parsed->symbolCount, 2), static_cast<std::int32_t>(protocol::kSymbolCount));
    for (std::int32_t a = 0; a < used; ++a) {
      const auto& sa = parsed->symbols[static_cast<std::size_t>(a)];
      if (sa.blank || !sa.durations.ok) continue;
      for (std::int32_t b = a + 1; b < used; ++b) {
        const auto& sb = parsed->symbols[static_cast<std::size_t>(b)];
        if (sb.blank || !sb.durations.ok) continue;
        const auto& x = sa.durations.us;
        const auto& y = sb.durations.us;
        bool aligned = x.size() == y.size();
        for (std::size_t k = 0; aligned && k < x.size(); ++k) {
          aligned = (x[k] > 0) == (y[k] > 0);
        }
        if (aligned) {
          for (std::size_t k = 0; k < x.size(); ++k) {
            note(static_cast<double>(std::llabs(std::llabs(x[k]) - std::llabs(y[k]))));
            if (x[k] > 0) {
              marksShared = marksShared && x[k] == y[k];
              if (out.sharedMark == 0) out.sharedMark = static_cast<double>(x[k]);
            }
          }
          marksCompared = true;
        } else {
          marksShared = false;
          // Shapes differ (bi-phase): the runs shift by the shortest duration.
          for (const std::int64_t v : x) note(static_cast<double>(std::llabs(v)));
          for (const std::int64_t v : y) note(static_cast<double>(std::llabs(v)));
        }
      }
    }
  }
  out.resolution = resolution;
  out.marksShared = marksCompared && marksShared && out.sharedMark > 0;
  if (!out.marksShared) out.sharedMark = 0;
  return out;
}

void SignalIdentifier::MergedSynthesis() {
  MergeRuns(decoder_.Durations(), synthesised_);
}

bool SignalIdentifier::OnLearnedBand(std::uint32_t learnedHz, std::int32_t index) const {
  return CarrierAgrees(learnedHz,
                       (*library_)[static_cast<std::size_t>(index)].tree.Protocol().carrier);
}

bool SignalIdentifier::DecodeTimed(std::size_t index, const NominalTiming& nominal,
                                   std::span<const std::int32_t> learned,
                                   std::uint32_t learnedCarrier,
                                   const IdentifyTolerances& tolerances, TimedCandidate& c,
                                   bool fit) {
  const TimingEstimate& e = c.estimate;
  const double sharedMark = nominal.sharedMark;
  if (!normalisedFor_.valid || normalisedFor_.markExcess != e.markExcess ||
      normalisedFor_.clockRatio != e.clockRatio || sharedMarkFor_ != sharedMark) {
    // The index's lead-in test first, on the first runs corrected alone
    // (each run's correction reads the run after it at most): most
    // protocols are refused there without correcting the whole signal.
    if (useIndex_) {
      const std::size_t runs = std::min(learned.size(), SignalFigures::kLeadRuns + 2);
      NormaliseTiming(learned.first(runs), e, leadRuns_);
      ShareMarksWithGaps(leadRuns_, sharedMark);
      const std::size_t exact = runs < learned.size() ? runs - 1 : runs;
      if (!SignalFigures::LeadMayDecode(SignatureInPass(index), tolerances.Decode(),
                                        std::span<const std::int32_t>(leadRuns_).first(exact))) {
        params_.clear();
        rejectedByIndex_ = true;
        return false;
      }
    }
    if (!corrected_.Take(e, sharedMark, normalised_, normalisedFor_, sharedMarkFor_)) {
      NormaliseTiming(learned, e, normalised_);
      ShareMarksWithGaps(normalised_, sharedMark);
    }
    ComputePeriods(normalised_, learnedCarrier);
    normalisedFor_ = e;
    sharedMarkFor_ = sharedMark;
  }
  if (!DecodeEntry(index, normalised_, learnedCarrier, tolerances, true)) {
    // Refused by the index: the decoder fails as well, also on the narrower
    // relative tolerance below.
    if (rejectedByIndex_) return false;
    // The sampling step's allowance can let a wrong digit through first
    // where digits merge into the runs around them (a bi-phase digit whose
    // first half joins the leader's gap, say), and the decoder does not go
    // back on a digit it took: such a protocol that got past its leader is
    // decoded once more on the relative tolerance alone.
    if (tolerances.absolute == 0 || nominal.marksShared || decoder_.LastFailure().errorIndex < 2) {
      return false;
    }
    IdentifyTolerances relativeOnly = tolerances;
    relativeOnly.absolute = 0;
    if (!DecodeEntry(index, normalised_, learnedCarrier, relativeOnly, true)) return false;
  }
  if (fit) FitDecoded(learned, c);
  return true;
}

void SignalIdentifier::FitDecoded(std::span<const std::int32_t> learned, TimedCandidate& c) {
  const TimingEstimate& e = c.estimate;
  if (!decoder_.DecodedWaveReady()) decoder_.BuildWave();
  MergedSynthesis();
  std::span<const std::int32_t> synth = synthesised_;
  // A protocol that opens with a gap the learned signal lacks.
  if (!synth.empty() && synth.front() < 0 && !learned.empty() && learned.front() > 0) {
    synth = synth.subspan(1);
  }
  c.fit = FitTiming(learned, synth, e.quantum);
}

bool SignalIdentifier::Distinct(const NominalTiming& nominal, const TimingFit& fit) {
  // Where the symbols share their marks, a digit is a mark with its gap:
  // an edge's jitter between the two changes neither. Every digit must stay
  // nearer its own symbol than the next one (with room for the error of the
  // correction itself).
  if (!(nominal.marksShared ? fit.pairsOk : fit.ok)) return false;
  // Sampled edges leave every duration a step uncertain either way: symbols
  // less than two steps apart cannot be told apart in such a recording.
  if (nominal.resolution > 0 && nominal.resolution < 2 * fit.timing.quantum) return false;
  const double spread = nominal.marksShared ? fit.largestPair : fit.largest;
  return nominal.resolution <= 0 || spread <= 0.4 * nominal.resolution;
}

bool SignalIdentifier::Ambiguous(std::size_t index, std::span<const std::int32_t> learned,
                                 std::uint32_t learnedCarrier, const IdentifyTolerances& tolerances,
                                 const NominalTiming& nominal, const TimedCandidate& c) {
  // Half a sampling step of excess either way, and a clock 4 % off.
  const double de = std::max(c.estimate.quantum / 2, 25.0);
  const std::array<std::pair<double, double>, 4> shifts = {
      {{-de, 1.0}, {de, 1.0}, {0.0, 0.96}, {0.0, 1.04}}};
  for (const auto& [excess, clock] : shifts) {
    TimedCandidate other;
    other.estimate = c.estimate;
    other.estimate.markExcess += excess;
    other.estimate.clockRatio *= clock;
    // Other values are what matters: the fit is measured only for those.
    if (!DecodeTimed(index, nominal, learned, learnedCarrier, tolerances, other, false) ||
        SameValues(params_, c.result.parameters)) {
      continue;
    }
    FitDecoded(learned, other);
    if (Distinct(nominal, other.fit)) return true;
  }
  return false;
}

TimedIdentification SignalIdentifier::IdentifyTimed(std::span<const std::int32_t> learned,
                                                    std::uint32_t learnedCarrier,
                                                    const IdentifyTolerances& tolerances) {
  TimedIdentification out;
  // The last gap is whatever the recorder left before it stopped: a receiver
  // ends a signal after a long silence, which is what every protocol's last
  // gap is to it.
  while (!learned.empty() && learned.back() <= 0) learned = learned.first(learned.size() - 1);
  out.signal = MeasureSignal(learned);
  if (!out.signal.usable) return out;
  IdentifyTolerances tol = tolerances;
  // Half a sampling step either way, and the receiver's jitter.
  const double allowanceUs = out.signal.quantum / 2 + 50.0;
  tol.absolute = static_cast<std::int32_t>(std::lround(allowanceUs * 10.0));
  tol.longGap = kTimedLongGap;
  tol.cutRepetition = true;
  const double stamp = CurrentTimeStamp();
  normalisedFor_ = TimingEstimate{};
  corrected_.Clear();
  decoded_ = 0;
  ++pass_;
  for (const std::uint32_t i : Candidates(learned, tol.Decode(), true)) {
    const protocol::TMyClientGs& entry = (*library_)[i];
    if (entry.kind != 1 && entry.kind != 2) continue;
    // The estimate first: it reads no tree.
    TimedCandidate c;
    const NominalTiming nominal = Nominal(i);
    c.estimate = EstimateTiming(out.signal, nominal);
    if (!c.estimate.valid || !CarrierPasses(i, learnedCarrier, tol.frequency)) continue;
    // A pause must be longer than any gap inside the protocol's frames.
    tol.minPause = static_cast<std::int32_t>(
        std::lround(std::max(kMinPauseUs, 1.25 * nominal.longestGap) * 10.0));
    if (!DecodeTimed(i, nominal, learned, learnedCarrier, tol, c)) continue;
    c.result = MakeResult(i, learnedCarrier, stamp);
    // The fit measured e and r on every duration, the first estimate only on
    // the shortest ones: decode once more with the fit's figures and keep
    // whichever fits better (symbols a few sampling steps apart need it).
    TimedCandidate refined;
    refined.estimate = c.fit.timing;
    refined.estimate.quantum = out.signal.quantum;
    const bool differs = std::fabs(refined.estimate.markExcess - c.estimate.markExcess) > 5.0 ||
                         std::fabs(refined.estimate.clockRatio - c.estimate.clockRatio) > 0.005;
    if (differs && refined.estimate.valid &&
        DecodeTimed(i, nominal, learned, learnedCarrier, tol, refined) &&
        (!c.fit.ok || refined.fit.worst < c.fit.worst)) {
      refined.result = MakeResult(i, learnedCarrier, stamp);
      c = std::move(refined);
    }
    if (!Distinct(nominal, c.fit) || Ambiguous(i, learned, learnedCarrier, tol, nominal, c)) {
      continue;
    }
    out.candidates.push_back(std::move(c));
  }
  // The closest fit, a clock far from its nominal rate counting against it;
  // near equals (look-alikes send the same signal) keep library order. A
  // carrier of another band rules a candidate out while one of the learned
  // carrier's band fits.
  auto cost = [](const TimedCandidate& c) {
    return c.fit.worst + 3.0 * std::fabs(c.fit.timing.clockRatio - 1.0);
  };
  std::vector<std::uint8_t> eligible(out.candidates.size(), 1);
  bool anyAgrees = false;
  for (std::size_t i = 0; i < out.candidates.size(); ++i) {
    eligible[i] = OnLearnedBand(learnedCarrier, out.candidates[i].result.protocolIndex) ? 1 : 0;
    anyAgrees = anyAgrees || eligible[i] != 0;
  }
  if (!anyAgrees) std::fill(eligible.begin(), eligible.end(), 1);
  double bestCost = 0;
  for (std::size_t i = 0; i < out.candidates.size(); ++i) {
    if (eligible[i] == 0) continue;
    const double c = cost(out.candidates[i]);
    if (out.best < 0 || c < bestCost) {
      bestCost = c;
      out.best = static_cast<std::int32_t>(i);
    }
  }
  for (std::size_t i = 0; i < out.candidates.size(); ++i) {
    if (eligible[i] != 0 && cost(out.candidates[i]) <= bestCost + 0.1) {
      out.best = static_cast<std::int32_t>(i);
      break;
    }
  }
  return out;
}

ExplainResult SignalIdentifier::Explain(std::span<const std::int32_t> learned,
                                        std::uint32_t learnedCarrier,
                                        const IdentifyTolerances& tolerances, std::size_t count) {
  ExplainResult out;
  ++pass_;
  ComputePeriods(learned, learnedCarrier);
  std::vector<DecodeExplanation> all;
  for (std::size_t i = 0; i < library_->size(); ++i) {
    const protocol::TMyClientGs& entry = (*library_)[i];
    if (entry.kind != 1 && entry.kind != 2) continue;
    if (!PassesCarrierFilter(learnedCarrier, entry.tree.Protocol().carrier, tolerances.frequency)) {
      ++out.carrierRejected;
      continue;
    }
    ++out.tried;
    if (DecodeEntry(i, learned, learnedCarrier, tolerances, false)) continue;
    // Result 0: nothing was compared (an empty signal, a protocol without frames).
    if (decoder_.LastFailure().result == 0) continue;
    DecodeExplanation& e = all.emplace_back();
    e.protocolIndex = static_cast<std::int32_t>(i);
    e.protocolName = std::string(entry.tree.Protocol().name.View());
    e.protocolTitle = std::string(entry.tree.Protocol().title.View());
    e.failure = decoder_.LastFailure();
    if (e.failure.frame >= 0 &&
        static_cast<std::size_t>(e.failure.frame) < entry.tree.FrameCount()) {
      e.frameName =
          entry.tree.FrameNode(static_cast<std::size_t>(e.failure.frame)).Frame().name.Str();
    }
    if (e.failure.partNode != nullptr) e.partName = e.failure.partNode->CodePart().name.Str();
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const DecodeExplanation& a, const DecodeExplanation& b) {
                     return a.failure.errorIndex > b.failure.errorIndex;
                   });
  if (all.size() > count) all.resize(count);
  out.closest = std::move(all);
  return out;
}

namespace {

// Tenths of a microsecond as microseconds, "527" or "527.3".
std::string Microseconds(std::int64_t tenths) {
  std::string out = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    if (tenths < 0 && tenths / 10 == 0) out = "-0";
    out += "." + std::to_string(std::llabs(tenths % 10));
  }
  return out + " us";
}

}  // namespace

std::string FormatExplanation(const DecodeExplanation& e) {
  std::ostringstream out;
  const DecodeFailure& f = e.failure;
  out << e.protocolName << " " << e.protocolTitle << ": ";
  const std::string at =
      std::string(f.inPeriods ? "period[" : "learned[") + std::to_string(f.errorIndex) + "]";
  switch (f.result) {
    case kMatchNothingRepeats:
      out << "the signal goes on at " << at
          << " after the protocol's last frame, which does not repeat";
      break;
    case kMatchSynthLonger:
      out << "the signal ends before the protocol's last frame does";
      break;
    case kMatchLastMarkDiffers:
      out << "the last mark differs: " << at;
      if (f.hasLearned) out << " " << Microseconds(f.learned);
      if (f.hasExpected) out << ", expected " << Microseconds(f.expected);
      break;
    default:
      if (!e.partName.empty() || !e.frameName.empty()) {
        out << "frame " << (e.frameName.empty() ? "?" : e.frameName) << ", part "
            << (e.partName.empty() ? "?" : e.partName) << " (" << f.part << ")";
      } else {
        out << "a repetition";
      }
      if (f.learnedEnded) {
        out << ": the signal ends at " << at << " where the protocol sends more";
      } else if (f.errorIndex >= 0) {
        out << " does not match at " << at;
        if (f.hasLearned) out << ": " << Microseconds(f.learned);
        if (f.hasExpected) out << ", expected " << Microseconds(f.expected);
      } else {
        out << " does not match";
      }
      break;
  }
  out << " [" << f.repetitions << (f.repetitions == 1 ? " repetition]" : " repetitions]");
  return out.str();
}

}  // namespace rct::waveform
