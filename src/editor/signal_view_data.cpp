#include "editor/signal_view_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>

#include "editor/remote_editor.h"
#include "protocol/library.h"
#include "protocol/tree.h"
#include "waveform/identification.h"
#include "waveform/ir_decoding.h"
#include "waveform/learning.h"
#include "waveform/pronto.h"
#include "waveform/timing.h"

namespace rct::editor {

namespace {

std::vector<std::int32_t> ToTenths(const std::vector<std::int32_t>& us) {
  std::vector<std::int32_t> out;
  out.reserve(us.size());
  for (const std::int32_t d : us) out.push_back(d * 10);
  return out;
}

std::vector<std::int32_t> ToUs(std::span<const std::int32_t> tenths) {
  std::vector<std::int32_t> out;
  out.reserve(tenths.size());
  for (const std::int32_t d : tenths) {
    out.push_back(static_cast<std::int32_t>(std::lround(static_cast<double>(d) / 10.0)));
  }
  return out;
}

// The protocol's signal for the key: once part and one repetition. `tenths`
// receives the same signal in tenths of a microsecond with runs of one sign
// merged, as the timing fit compares it.
void Synthesise(protocol::TMyTeeView& tree, const device::TSrcKeyInfoItem& key, PartedSignal& out,
                std::vector<std::int32_t>& tenths) {
  waveform::TIRDecoding decoder;
  decoder.SetProtocol(&tree);
  const std::vector<std::int64_t> values(
      key.params.begin(),
      key.params.begin() + std::min<std::size_t>(key.paramCount, key.params.size()));
  decoder.SetParamValues(values, static_cast<std::int32_t>(values.size()) - 1, false);
  auto synthesise = [&decoder](std::uint8_t n) {
    decoder.SetRepetitionCount(n);
    decoder.BuildWave();
    return ToUs(decoder.Durations());
  };
  protocol::TMyTreeViewList sequence;
  const protocol::FrameSequenceFlags flags = protocol::FrameSequence(tree, 1, sequence);
  if (flags.hasRepeated && !flags.repeatedNotLast) {
    const std::vector<std::int32_t> two = synthesise(2);
    const std::vector<std::int32_t> one = synthesise(1);
    out.durationsUs = one;
    out.partCounts = {one.size(), 0, 0};
    if (two.size() > one.size()) {
      const std::size_t group = two.size() - one.size();
      out.partCounts = {one.size() - std::min(group, one.size()), std::min(group, one.size()), 0};
    }
  } else {
    out.durationsUs = synthesise(1);
    out.partCounts = {out.durationsUs.size(), 0, 0};
  }
  // The decoder still holds the once-and-one-repetition signal.
  waveform::MergeRuns(decoder.Durations(), tenths);
  decoder.SetProtocol(nullptr);
}

// The learned signal against the protocol's: mark excess and clock.
std::optional<TimingEstimate> FittedTiming(std::span<const std::int32_t> learned,
                                           std::span<const std::int32_t> synthesised,
                                           double quantumUs) {
  // A protocol that opens with a gap the learned signal lacks.
  if (!synthesised.empty() && synthesised.front() < 0 && !learned.empty() && learned.front() > 0)
    synthesised = synthesised.subspan(1);
  const waveform::TimingFit fit = waveform::FitTiming(learned, synthesised, quantumUs);
  if (!fit.timing.valid) return std::nullopt;
  TimingEstimate t;
  t.fitted = true;
  t.markExcessUs = fit.timing.markExcess;
  t.clock = fit.timing.clockRatio;
  t.largestDeviationUs = fit.largest;
  t.fits = fit.ok;
  t.quantumUs = quantumUs;
  return t;
}

// What the signal shows of itself, without a protocol to compare with.
std::optional<TimingEstimate> MeasuredTiming(const waveform::SignalTiming& measured) {
  if (!measured.usable) return std::nullopt;
  TimingEstimate t;
  t.quantumUs = measured.quantum;
  t.shortMarkUs = measured.shortMark;
  t.shortGapUs = measured.shortGap;
  return t;
}

}  // namespace

SignalPart PartedSignal::PartOf(std::size_t index) const {
  if (index < partCounts[0]) return SignalPart::kOnce;
  if (index < partCounts[0] + partCounts[1]) return SignalPart::kRepeat;
  return SignalPart::kTail;
}

std::int64_t PartedSignal::TotalUs() const {
  std::int64_t total = 0;
  for (const std::int32_t d : durationsUs) total += std::abs(static_cast<std::int64_t>(d));
  return total;
}

SignalViewData MakeSignalViewData(RemoteEditor& editor, int slot, int keyIndex) {
  SignalViewData view;
  if (slot < 0 || slot >= static_cast<int>(device::kMaxSlots)) return view;
  const auto& keys = editor.Remote().slotKeys[static_cast<std::size_t>(slot)];
  if (keyIndex < 0 || keyIndex >= static_cast<int>(keys.size())) return view;
  const device::TSrcKeyInfoItem& key = keys[static_cast<std::size_t>(keyIndex)];
  view.keyExists = true;
  view.keyName = key.keyName.Str();
  // Without a name of its own the key is named as the key grid names it.
  const std::vector<KeyRow>& rows = editor.KeyRows();
  if (view.keyName.empty() && slot == editor.CurrentSlot() &&
      static_cast<std::size_t>(keyIndex) < rows.size())
    view.keyName = rows[static_cast<std::size_t>(keyIndex)].keyName;

  if (key.IsLearned()) {
    for (std::size_t part = 0; part < key.timingListsUs.size(); ++part) {
      const auto& list = key.timingListsUs[part];
      view.learned.durationsUs.insert(view.learned.durationsUs.end(), list.begin(), list.end());
      view.learned.partCounts[part] = list.size();
    }
    view.carrierHz = key.carrierHz;
    std::vector<std::int32_t> once = ToTenths(key.timingListsUs[0]);
    const std::vector<std::int32_t> repeat = ToTenths(key.timingListsUs[1]);
    if (repeat.empty()) {
      const std::vector<std::int32_t> tail = ToTenths(key.timingListsUs[2]);
      once.insert(once.end(), tail.begin(), tail.end());
    }
    const std::uint32_t carrier =
        key.carrierHz > 0 ? static_cast<std::uint32_t>(key.carrierHz) : waveform::kUnknownCarrier;
    if (!once.empty() || !repeat.empty())
      view.prontoText = waveform::DurationsToPronto(once, repeat, carrier);
  }

  protocol::TMyClientGsList& library = editor.Context().Library();
  if (key.IsCoded() && static_cast<std::size_t>(key.protocolIndex) < library.size()) {
    view.coded = true;
    protocol::TMyTeeView& tree = library[static_cast<std::size_t>(key.protocolIndex)].tree;
    view.protocolText = key.protocolName.Str();
    if (!key.displayName.empty()) view.protocolText += " " + key.displayName.Str();
    view.protocolText += ":";
    for (std::size_t p = 0; p < key.paramCount && p < key.params.size(); ++p)
      view.protocolText += " " + std::to_string(key.params[p]);
    if (const auto part = waveform::PartOfTitle(tree.Protocol().title.View()))
      view.captureNote = "a partial capture: " + waveform::DescribeCapturedPart(*part);
    view.synthesisedCarrierHz = static_cast<std::int32_t>(tree.Protocol().carrier);
    std::vector<std::int32_t> synthesised;
    Synthesise(tree, key, view.synthesised, synthesised);
    if (key.IsLearned()) {
      const std::vector<std::int32_t> learned = ToTenths(view.learned.durationsUs);
      const waveform::SignalTiming measured = waveform::MeasureSignal(learned);
      view.timing = FittedTiming(learned, synthesised, measured.quantum);
      if (!view.timing) view.timing = MeasuredTiming(measured);
    }
  } else if (key.IsLearned()) {
    const std::vector<std::int32_t> learned = ToTenths(view.learned.durationsUs);
    view.timing = MeasuredTiming(waveform::MeasureSignal(learned));
    waveform::SignalIdentifier identifier(library);
    const std::uint32_t carrier =
        key.carrierHz > 0 ? static_cast<std::uint32_t>(key.carrierHz) : waveform::kUnknownCarrier;
    const waveform::ExplainResult why =
        identifier.Explain(learned, carrier, waveform::IdentifyTolerances{}, kExplainedProtocols);
    view.explained = true;
    view.protocolsTried = why.tried;
    view.protocolsLeftOut = why.carrierRejected;
    for (const waveform::DecodeExplanation& e : why.closest)
      view.explanation.push_back(waveform::FormatExplanation(e));
    if (const auto partial = waveform::FindPartialMatch(identifier, learned, carrier))
      view.captureNote = waveform::DescribePartialMatch(*partial);
  }
  return view;
}

}  // namespace rct::editor
