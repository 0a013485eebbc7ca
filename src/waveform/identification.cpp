#include "waveform/identification.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace rct::waveform {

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
  if (parsed_.size() < library_->size()) parsed_.resize(library_->size());
  std::shared_ptr<const ParsedProtocol>& cached = parsed_[index];
  if (cached == nullptr || !cached->Describes(tree)) cached = ParsedProtocol::Build(tree);
  decoder_.SetProtocol(&tree, cached);
}

void SignalIdentifier::ComputePeriods(std::span<const std::int32_t> learned,
                                      std::uint32_t learnedCarrier) {
  periods_.clear();
  // A carrier of exactly 1000 Hz selects the protocols without carrier, so it
  // gets their period list too.
  if (learnedCarrier == kUnknownCarrier || learnedCarrier <= kMaxUnmodulatedHz) {
    LearnedPeriods(learned, periods_, runs_);
  }
}

bool SignalIdentifier::DecodeEntry(std::size_t index, std::span<const std::int32_t> learned,
                                   std::uint32_t, const IdentifyTolerances& tolerances) {
  const protocol::TMyClientGs& entry = (*library_)[index];
  params_.clear();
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
  ComputePeriods(learned, learnedCarrier);
  const double stamp = CurrentTimeStamp();
  for (std::size_t i = 0; i < library_->size(); ++i) {
    const protocol::TMyClientGs& entry = (*library_)[i];
    if (entry.kind != 1 && entry.kind != 2) continue;
    if (!PassesCarrierFilter(learnedCarrier, entry.tree.Protocol().carrier, tolerances.frequency)) {
      continue;
    }
    if (DecodeEntry(i, learned, learnedCarrier, tolerances)) {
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
  ComputePeriods(learned, learnedCarrier);
  if (DecodeEntry(index, learned, learnedCarrier, tolerances)) {
    results.push_back(MakeResult(index, learnedCarrier, CurrentTimeStamp()));
  }
  return true;
}

ExplainResult SignalIdentifier::Explain(std::span<const std::int32_t> learned,
                                        std::uint32_t learnedCarrier,
                                        const IdentifyTolerances& tolerances, std::size_t count) {
  ExplainResult out;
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
    if (DecodeEntry(i, learned, learnedCarrier, tolerances)) continue;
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
