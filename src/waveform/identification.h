#pragma once
// Identification of a learned signal against the protocol library: every
// eligible protocol is decoded in turn, and those that decode become
// TMyParamsList candidates, in library order.
//
// Eligible: Kind 1 or 2, and a carrier that fits the learned one:
//
//   learned carrier        protocols tried
//   unknown (0xFFFFFFFF)   all                       (+ period list)
//   <= 1000 Hz             Carrier <= 1000 only      (+ period list)
//   >  1000 Hz             Carrier >= 1000 and within the frequency tolerance
//
// Signals without carrier are compared as periods (mark + following gap), see
// LearnedPeriods.
//
// SignalIdentifier is the identification instance: one TIRDecoding and the
// parsed texts of every library protocol, kept so that an attempt that fails
// at a protocol's first part costs no parsing and no allocation. Decoding
// writes decoded values into the library's trees, as a decoder always does
// with the tree it is given.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "protocol/library.h"
#include "protocol/params_list.h"
#include "waveform/candidate_index.h"
#include "waveform/ir_decoding.h"
#include "waveform/timing.h"
#include "waveform/tolerance.h"

namespace rct::waveform {

inline constexpr std::uint32_t kUnknownCarrier = 0xFFFFFFFFU;
// Carrier values up to this stand for a signal sent without carrier.
inline constexpr std::uint32_t kMaxUnmodulatedHz = 1000;

// Does a protocol with carrier `protocolHz` take part for a learned signal
// with carrier `learnedHz`?
bool PassesCarrierFilter(std::uint32_t learnedHz, std::uint32_t protocolHz,
                         double frequencyTolerance);

// Carriers of one band: remotes run a few per cent off their nominal carrier,
// and a recorder that cannot measure it often notes 38 kHz for anything
// between 30 and 40 kHz; more than 30 % off is another band (36 against
// 56 kHz, say), which no remote's drift explains.
inline constexpr double kCarrierBand = 0.3;

// Does a protocol with carrier `protocolHz` agree with the learned carrier?
// Always true when the learned carrier is unknown; for a signal without
// carrier, when the protocol has none either.
bool CarrierAgrees(std::uint32_t learnedHz, std::uint32_t protocolHz);

// Local date and time as days since 1899-12-30 (fraction = time of day).
double CurrentTimeStamp();

// Why one protocol did not decode a signal.
struct DecodeExplanation {
  std::int32_t protocolIndex = -1;
  std::string protocolName;
  std::string protocolTitle;
  DecodeFailure failure;
  std::string frameName;  // empty when the failure is not inside a frame
  std::string partName;
};

struct ExplainResult {
  std::size_t tried = 0;                   // protocols decoded
  std::size_t carrierRejected = 0;         // eligible by Kind but not by carrier
  std::vector<DecodeExplanation> closest;  // furthest progress first
};

// A protocol that decoded a signal after its timing was corrected, with how
// well the decoded signal fits the learned one.
struct TimedCandidate {
  protocol::TMyParamsList result;
  TimingEstimate estimate;  // what the decoder was given
  TimingFit fit;            // the learned signal against the decoded protocol's
};

// What the timing attempt measured and found.
struct TimedIdentification {
  SignalTiming signal;
  std::vector<TimedCandidate> candidates;  // library order
  std::int32_t best = -1;                  // index into candidates, -1 = none
};

class SignalIdentifier {
 public:
  explicit SignalIdentifier(protocol::TMyClientGsList& library);

  protocol::TMyClientGsList& Library() { return *library_; }
  // Does library entry `index` send on the learned carrier's band
  // (CarrierAgrees)?
  bool OnLearnedBand(std::uint32_t learnedHz, std::int32_t index) const;
  // The identification instance (callers set its maximum repetitions).
  TIRDecoding& Decoder() { return decoder_; }

  // Every eligible protocol that decodes `learned`, in library order.
  // Always true.
  bool IdentifyAll(std::span<const std::int32_t> learned, protocol::TMyParamsListArr& results,
                   std::uint32_t learnedCarrier, const IdentifyTolerances& tolerances);
  // One protocol, whatever its Kind. False when it fails the carrier filter
  // (or the index is outside the library); true otherwise, with one result
  // when it decoded and none when it did not.
  bool IdentifyOne(std::span<const std::int32_t> learned, protocol::TMyParamsListArr& results,
                   std::uint32_t learnedCarrier, std::int32_t protocolIndex,
                   const IdentifyTolerances& tolerances);

  // Identification of a signal as a real receiver delivers it (marks
  // stretched, gaps shrunk, a clock off by some per cent, durations sampled):
  // for every eligible protocol the signal's timing is estimated against the
  // protocol's nominal short mark and gap (EstimateTiming), the corrected copy
  // decoded with `tolerances` plus an absolute allowance for the sampling
  // step, and the decoded protocol's signal fitted to the original
  // (FitTiming). Candidates whose fit passes are kept; `best` is the closest
  // fit, preferring library order among near equals, and a protocol whose
  // carrier agrees with the learned one (CarrierAgrees) over one that does
  // not: two protocols that send one frame on different carriers differ in
  // nothing else a learned signal shows.
  TimedIdentification IdentifyTimed(std::span<const std::int32_t> learned,
                                    std::uint32_t learnedCarrier,
                                    const IdentifyTolerances& tolerances);

  // The nominal short mark and gap of library entry `index` (rendered once).
  NominalTiming Nominal(std::size_t index);

  // For a signal that does not decode: how far each eligible protocol got,
  // the `count` that got furthest first (ties in library order).
  ExplainResult Explain(std::span<const std::int32_t> learned, std::uint32_t learnedCarrier,
                        const IdentifyTolerances& tolerances, std::size_t count);

  // Attaches library entry `index` to the decoder with its cached parse.
  void Attach(std::size_t index);
  // Forgets every cached parse and signature (after the library's trees were
  // replaced).
  void ClearCache() {
    parsed_.clear();
    signatures_.clear();
    table_.Reset(0);
    tableFor_.clear();
  }
  // The candidate index in front of decoding (on by default): IdentifyAll and
  // IdentifyTimed decode only the protocols whose signature the signal fits.
  // Off, every eligible protocol is decoded; the answers are the same.
  void SetUseIndex(bool on) { useIndex_ = on; }
  bool UseIndex() const { return useIndex_; }
  // Protocols the decoder ran on since the last IdentifyAll or IdentifyTimed
  // began (what the index let through, or every eligible one without it).
  std::size_t DecodedCount() const { return decoded_; }
  // The signature of library entry `index` (computed once).
  const ProtocolSignature& Signature(std::size_t index);
  // Parse texts on every use instead (the reference the cache is checked
  // against); forgets the cache.
  void SetParseEveryUse(bool on);

 private:
  // Decodes entry `index`; with `indexed`, a signal that does not fit the
  // entry's signature is refused without decoding (rejectedByIndex_ set).
  bool DecodeEntry(std::size_t index, std::span<const std::int32_t> learned,
                   std::uint32_t learnedCarrier, const IdentifyTolerances& tolerances,
                   bool indexed);
  // PassesCarrierFilter for entry `index`, remembered per learned carrier
  // and tolerance (and the entry's carrier).
  bool CarrierPasses(std::size_t index, std::uint32_t learnedCarrier, double frequencyTolerance);
  // The decoder's last decoded signal with runs merged, into synthesised_.
  void MergedSynthesis();
  // Decodes entry `index` (whose nominal timing is `nominal`) on `learned`
  // corrected by c.estimate and, with `fit`, fits the decoded signal to
  // `learned` (c.fit); false when it does not decode.
  bool DecodeTimed(std::size_t index, const NominalTiming& nominal,
                   std::span<const std::int32_t> learned, std::uint32_t learnedCarrier,
                   const IdentifyTolerances& tolerances, TimedCandidate& c, bool fit = true);
  // Fits the decoder's last decoded signal to `learned` (c.fit).
  void FitDecoded(std::span<const std::int32_t> learned, TimedCandidate& c);
  // Does a fit leave every digit clearly on its symbol?
  static bool Distinct(const NominalTiming& nominal, const TimingFit& fit);
  // Does the signal decode with other values under a slightly different
  // correction that passes as well (Distinct)? Then the timing cannot tell
  // them apart.
  bool Ambiguous(std::size_t index, std::span<const std::int32_t> learned,
                 std::uint32_t learnedCarrier, const IdentifyTolerances& tolerances,
                 const NominalTiming& nominal, const TimedCandidate& c);
  void ComputePeriods(std::span<const std::int32_t> learned, std::uint32_t learnedCarrier);
  protocol::TMyParamsList MakeResult(std::size_t index, std::uint32_t learnedCarrier,
                                     double timeStamp) const;

  protocol::TMyClientGsList* library_;
  TIRDecoding decoder_;
  bool parseEveryUse_ = false;
  std::vector<std::shared_ptr<const ParsedProtocol>> parsed_;
  std::vector<std::int64_t> periods_;
  // The candidate index: signatures per library entry, the figures of the
  // signal being identified (measured with the period list).
  bool useIndex_ = true;
  bool rejectedByIndex_ = false;
  std::size_t decoded_ = 0;
  // One identification (IdentifyAll, IdentifyOne, IdentifyTimed, Explain):
  // cached parses and signatures are checked against their trees once in it.
  std::uint64_t pass_ = 1;
  std::vector<std::uint64_t> parsedChecked_;
  const ProtocolSignature& SignatureInPass(std::size_t index);
  struct CachedSignature {
    std::uint64_t checked = 0;
    const protocol::TMyTeeMode* root = nullptr;
    std::size_t nodeCount = 0;
    ProtocolSignature signature;
  };
  std::vector<CachedSignature> signatures_;
  // Every entry's first-run window (built at the first indexed
  // identification, and again when the library's size changes or an entry's
  // signature is computed anew), and the entries it selected for the signal
  // being identified.
  CandidateTable table_;
  struct TableKey {
    const protocol::TMyTeeMode* root = nullptr;
    std::uint8_t kind = 0xFF;
  };
  std::vector<TableKey> tableFor_;  // what each row was made from
  std::vector<std::uint32_t> candidates_;
  // The entries to visit: those of table_ that `first` may open (`corrected`:
  // after the timing attempt's correction), or every entry without the index.
  std::span<const std::uint32_t> Candidates(std::span<const std::int32_t> learned,
                                            const DecodeTolerances& tolerances, bool corrected);
  void TableRow(std::size_t index);
  SignalFigures figures_;
  struct CarrierVerdict {
    bool known = false;
    bool passes = false;
    std::uint32_t carrier = 0;
  };
  std::vector<CarrierVerdict> carrierPasses_;
  std::uint32_t carrierFor_ = 0;
  double frequencyFor_ = -1;
  std::vector<std::int64_t> runs_;
  protocol::TTrueParaArray params_;
  // The timing attempt's working state.
  std::vector<NominalTiming> nominal_;
  std::vector<std::uint8_t> nominalKnown_;
  std::vector<std::int32_t> normalised_;
  CorrectedCopies corrected_;           // the copies made before it, for this signal
  std::vector<std::int32_t> leadRuns_;  // the first runs corrected, for the index
  TimingEstimate normalisedFor_;        // what normalised_ was corrected by
  double sharedMarkFor_ = 0;            // and the shared mark it was given (us)
  std::vector<std::int32_t> synthesised_;
};

// A readable line for one explanation (English, durations in microseconds):
//   PID0001 NEC1: frame Intro, part F' (4) does not match at learned[51]:
//   -3000 us, expected -1680 us [1 repetition]
std::string FormatExplanation(const DecodeExplanation& e);

}  // namespace rct::waveform
