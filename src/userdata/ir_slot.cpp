/*
 * Converts between a remote's slot and a list of infrared signals, in both directions. For
 * reading, the overloads narrow from path to bytes to parsed signals; the innermost one turns each
 * signal into a key record, places the records on a fresh key array in two passes, and moves that
 * array into the slot once at least one key was placed. For writing, keys with a code or timings
 * become signals, and the reader's placement is then replayed on them to find the names that need
 * an index in front. Placement is thus shared by both directions, and a change to its rules, or to
 * the order of the reader's two passes, has to keep Placements in step or written files come back
 * on other keys.
 */
#include "userdata/ir_slot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

#include "device/key_layout.h"
#include "protocol/conversions.h"
#include "userdata/ir_text.h"
#include "userdata/key_names.h"
#include "userdata/slot_codes.h"
#include "waveform/ir_decoding.h"
#include "waveform/repeat_split.h"

namespace rct::userdata {
namespace {

// The trailing blank is part of the prefix, so "ShiftVol+" is not taken for a shifted key.
constexpr std::string_view kShiftPrefix = "Shift ";

// The name the template gives key `index` ("Shift " + name for shifted keys).
std::string TemplateKeyName(const device::TCurrCodeInfo& remote, std::size_t index) {
  // Keys lie in two halves over one template list: with 40 keys per half, index 5 is template key
  // 5 and index 45 is the same template key shifted.
  const std::size_t half = remote.header.keysPerHalf;
  if (index < half && index < remote.templateKeys.size()) return remote.templateKeys[index].name;
  if (index >= half && index - half < remote.templateKeys.size()) {
    return std::string(kShiftPrefix) + remote.templateKeys[index - half].name;
  }
  // A key beyond the template list has no name; the writer then falls back to "Key <index>".
  return {};
}

// TemplateKeyName(remote, index) equals `name` ignoring letter case; without
// building the name, as placing signals asks this for every key.
bool TemplateNameIs(const device::TCurrCodeInfo& remote, std::size_t index, std::string_view name) {
  // Must follow the same index rules as TemplateKeyName, or the two would disagree about what a
  // key is called.
  const std::size_t half = remote.header.keysPerHalf;
  if (index < half && index < remote.templateKeys.size())
    return app::EqualsNoCase(remote.templateKeys[index].name, name);
  if (index >= half && index - half < remote.templateKeys.size()) {
    // Prefix and remainder are compared apart, which is what avoids joining them: "shift vol+"
    // matches template key "Vol+" in the shifted half.
    return name.size() >= kShiftPrefix.size() &&
           app::EqualsNoCase(name.substr(0, kShiftPrefix.size()), kShiftPrefix) &&
           app::EqualsNoCase(name.substr(kShiftPrefix.size()),
                             remote.templateKeys[index - half].name);
  }
  // Same case as the empty result of TemplateKeyName: a key without a template entry is matched by
  // an empty name alone.
  return name.empty();
}

// "<index>,<name>": the index and the name after the comma.
struct IndexedName {
  std::optional<std::int64_t> index;
  std::string name;
};

// Splits at the first comma, and only when a number stands before it: "12,Vol+" gives 12 and
// "Vol+", "3,a,b" gives 3 and "a,b", while "Play,Pause" stays whole with no index. Blanks are
// trimmed around the number but kept in the name.
IndexedName SplitIndexedName(std::string_view text) {
  IndexedName out;
  out.name = std::string(text);
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return out;
  const auto index = ParseDecimal(TrimBlanks(text.substr(0, comma)));
  if (!index) return out;
  out.index = index;
  out.name = std::string(text.substr(comma + 1));
  return out;
}

// Where the reader puts a signal of this name, given the keys filled so far;
// nullopt when there is no such key. Without `freeKeys` only a key the name
// means (by index, name or alias) counts.
std::optional<std::size_t> Placement(const device::TCurrCodeInfo& remote, std::string_view name,
                                     const std::vector<bool>& filled, bool freeKeys = true) {
  const IndexedName indexed = SplitIndexedName(name);
  // An index is final: out of range means no key, with no fallback to the name, and `filled` is
  // not consulted, so a key already taken is still returned.
  if (indexed.index) {
    if (*indexed.index < 0 || static_cast<std::uint64_t>(*indexed.index) >= filled.size())
      return std::nullopt;
    return static_cast<std::size_t>(*indexed.index);
  }
  // Skipping filled keys lets repeated names spread out: a second "Vol+" goes to the next key with
  // that template name, if there is one.
  for (std::size_t i = 0; i < filled.size(); ++i) {
    if (!filled[i] && TemplateNameIs(remote, i, name)) return i;
  }
  // Aliases are tried only after every key was compared with the literal name, so a template that
  // itself uses the foreign name wins over its translation.
  if (const auto alias = LayoutKeyName(name)) {
    for (std::size_t i = 0; i < filled.size(); ++i) {
      if (!filled[i] && TemplateNameIs(remote, i, *alias)) return i;
    }
  }
  if (!freeKeys) return std::nullopt;
  for (std::size_t i = 0; i < filled.size(); ++i) {
    if (!filled[i]) return i;
  }
  return std::nullopt;
}

// Where the reader puts each signal of `file` by its name, in its two
// passes: names that mean a key first, then the others on the free keys.
std::vector<std::optional<std::size_t>> Placements(const device::TCurrCodeInfo& remote,
                                                   const IrSignalFile& file, std::size_t keys) {
  // The result for one signal depends on the keys taken before it, so signals must be handled in
  // file order and `filled` updated after each one, as the reader does.
  std::vector<bool> filled(keys, false);
  std::vector<std::optional<std::size_t>> at(file.signals.size());
  for (std::size_t j = 0; j < at.size(); ++j) {
    at[j] = Placement(remote, file.signals[j].name, filled, false);
    if (at[j]) filled[*at[j]] = true;
  }
  for (std::size_t j = 0; j < at.size(); ++j) {
    if (at[j]) continue;
    // `filled` only grows, so a name search that failed in the first pass fails again here; what
    // this call adds is the first free key. A signal with an index out of range stays without one.
    at[j] = Placement(remote, file.signals[j].name, filled);
    if (at[j]) filled[*at[j]] = true;
  }
  return at;
}

// The name a key keeps of a foreign button name: Linux input names lose
// their "KEY_" when they would not fit the 12 characters of the field.
std::string KeptName(std::string name) {
  // "KEY_VOLUMEDOWN" has 14 characters and becomes "VOLUMEDOWN"; "KEY_VOLUMEUP" has exactly 12 and
  // stays. Only the prefix goes, so a name that is still too long is returned at that length.
  if (name.size() > 12 && (name.starts_with("KEY_") || name.starts_with("BTN_"))) name.erase(0, 4);
  return name;
}

// Timing lists in microseconds from a signal in tenths (truncated towards
// zero, as learned keys store them); false when a list is too long to keep.
bool StoreTimings(device::TSrcKeyInfoItem& key, std::span<const std::int32_t> tenths,
                  std::uint32_t carrierHz) {
  const waveform::RepeatSplit split = waveform::SplitRepeat(tenths);
  const protocol::UserStrArray* lists[] = {&split.once, &split.repeat, &split.tail};
  std::size_t total = 0;
  // All lengths are checked before the key is touched. The caller may already have put a code into
  // it, and a false result must leave that code usable without timings.
  for (const auto* list : lists) {
    if (list->size() > device::kMaxTimingCount) return false;
    total += list->size();
  }
  if (total == 0) return false;
  for (std::size_t l = 0; l < 3; ++l) {
    auto& out = key.timingListsUs[l];
    out.clear();
    // Division drops the tenths for both signs: 5629 becomes 562 and -5629 becomes -562. Anything
    // shorter than a microsecond becomes 0, which RawFromTenths leaves out when writing.
    for (const std::int32_t d : *lists[l]) out.push_back(d / 10);
  }
  key.learnedTimingCount = static_cast<std::uint16_t>(total);
  key.carrierHz = static_cast<std::int32_t>(carrierHz);
  return true;
}

}  // namespace

bool LooksLikeIrSignalFile(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A UTF-8 byte order mark would otherwise stick to the first word and make the comparison fail.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = TrimBlanks(text.substr(0, end));
    // The last line may have no newline; then the whole rest is removed, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t colon = line.find(':');
    // The first line with content decides; its value after the colon is not looked at here.
    return colon != std::string_view::npos &&
           app::EqualsNoCase(TrimBlanks(line.substr(0, colon)), "Filetype");
  }
  return false;
}

// The lookup key is the raw memory of the carrier followed by the durations, four bytes each, so
// 67 durations give a key of 272 bytes. Signals must agree in every value to share an entry; the
// duty cycle plays no part.
std::optional<IdentifiedRaw> RawIdentityCache::Identify(waveform::SignalIdentifier& identifier,
                                                        const IrRawSignal& raw) {
  // The cascade sees the carrier and the durations only.
  std::string key(sizeof(std::uint32_t) * (raw.durationsUs.size() + 1), '\0');
  std::memcpy(key.data(), &raw.frequencyHz, sizeof(std::uint32_t));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!raw.durationsUs.empty()) {
    std::memcpy(key.data() + sizeof(std::uint32_t), raw.durationsUs.data(),
                raw.durationsUs.size() * sizeof(std::uint32_t));
  }
  // A stored nullopt counts as a hit too, so signals that no protocol decodes are not run through
  // the cascade again.
  if (const auto it = known_.find(key); it != known_.end()) return it->second;
  std::optional<IdentifiedRaw> found = IdentifyRawSignal(identifier, raw);
  // Nothing is evicted when the map is full. If identification throws, this line is not reached
  // and the signal is tried anew next time.
  if (known_.size() < kMaxEntries) known_.emplace(std::move(key), found);
  return found;
}

// Works in three stages: each signal becomes a pending record, the records are placed, and the
// result is committed. A signal that cannot be converted or placed is reported in `issues` and
// skipped without stopping the rest.
IrSlotRead ReadIrSignalSlot(const IrSignalFile& file, device::TCurrCodeInfo& remote, int slot,
                            waveform::SignalIdentifier& identifier, RawIdentityCache* cache) {
  IrSlotRead out;
  if (!IsSlotIndex(slot)) {
    out.result = kIrTextNoKeys;
    return out;
  }
  const protocol::TMyClientGsList& library = identifier.Library();
  // Built aside: a file with nothing usable leaves the slot as it was.
  device::TSrcKeyInfoItems keys;
  const int keyCount = 2 * remote.header.keysPerHalf;
  // The clamp keeps a negative count from turning into a huge size; the loop below then creates no
  // keys and the read ends with kIrTextNoKeys.
  keys.reserve(static_cast<std::size_t>(std::max(keyCount, 0)));
  for (int i = 0; i < keyCount; ++i) keys.push_back(device::EmptyKeyRecord(remote.templateKeys, i));
  std::vector<bool> filled(keys.size(), false);

  // Signals whose names mean a key take it first; the others then take the
  // keys left free, in file order.
  struct Pending {
    // Points into `file`, which stays unchanged for the whole call.
    const IrSignal* signal;
    device::TSrcKeyInfoItem key;
    bool coded;
  };
  std::vector<Pending> pending;
  for (const IrSignal& signal : file.signals) {
    const auto issue = [&](std::string message) {
      out.issues.push_back({signal.name, signal.line, std::move(message)});
    };
    device::TSrcKeyInfoItem key;
    bool coded = false;
    bool learned = false;
    if (signal.type == IrSignal::Type::kParsed) {
      const MapResult mapped = MapParsedSignal(signal.parsed);
      if (mapped.status != MapStatus::kMapped) {
        issue(mapped.detail);
        continue;
      }
      const int index = protocol::FindProtocol(library, mapped.signal.protocolName);
      const std::vector<std::int64_t> values(mapped.signal.params.begin(),
                                             mapped.signal.params.end());
      // The index is not tested beforehand; a refusal by SetKeyCode is what leads to the message.
      if (!SetKeyCode(key, library, index, values)) {
        issue("protocol " + mapped.signal.protocolName + " is not in the protocol library");
        continue;
      }
      coded = true;
    } else if (signal.type == IrSignal::Type::kCoded) {
      const ResolvedCode resolved =
          ResolveCodedParams(library, signal.coded.protocol, signal.coded.params);
      if (resolved.index < 0 || !SetKeyCode(key, library, resolved.index, resolved.values)) {
        // Resolving can succeed and setting the code still fail; `why` may then be empty, hence
        // the general message.
        issue(resolved.why.empty() ? "protocol " + signal.coded.protocol + " cannot be set"
                                   : resolved.why);
        continue;
      }
      coded = true;
    } else {
      std::optional<IdentifiedRaw> identified;
      try {
        identified = cache != nullptr ? cache->Identify(identifier, signal.raw)
                                      : IdentifyRawSignal(identifier, signal.raw);
      } catch (const std::exception&) {
        identified.reset();  // kept as timings, as a signal no protocol decodes
      }
      if (identified) {
        const std::vector<std::int64_t> values(identified->signal.params.begin(),
                                               identified->signal.params.end());
        // When the code cannot be set, the signal is not lost: `coded` stays false and the timings
        // below carry it.
        coded = SetKeyCode(key, library, identified->protocolIndex, values);
      }
      const std::vector<std::int32_t> tenths = signal.raw.DurationsTenthsUs();
      learned = StoreTimings(key, tenths, signal.raw.frequencyHz);
      // Either form is enough. An identified signal too long for the timing lists is kept by its
      // code alone, an unidentified one by its timings alone.
      if (!coded && !learned) {
        issue("not identified, and too long to keep as learned timings");
        continue;
      }
    }

    pending.push_back({&signal, std::move(key), coded});
  }
  const auto place = [&](Pending& p, std::size_t at) {
    const IndexedName indexed = SplitIndexedName(p.signal->name);
    device::TSrcKeyInfoItem& target = keys[at];
    // The number belongs to the position, so it has to be copied from the empty record before that
    // record is overwritten.
    p.key.keyNumber = target.keyNumber;
    // The index part is dropped here: "5,KEY_VOLUMEDOWN" is stored as "VOLUMEDOWN".
    p.key.keyName = KeptName(indexed.name);
    target = std::move(p.key);
    filled[at] = true;
    out.coded += p.coded ? 1 : 0;
    out.learned += p.coded ? 0 : 1;
  };
  // Holds pointers into `pending`, which must not grow from here on, as a reallocation would leave
  // them dangling.
  std::vector<Pending*> unnamed;
  for (Pending& p : pending) {
    // place() updates `filled` at once, so each lookup sees the keys taken by the signals before
    // it.
    if (const auto at = Placement(remote, p.signal->name, filled, false)) {
      place(p, *at);
    } else {
      unnamed.push_back(&p);
    }
  }
  for (Pending* p : unnamed) {
    if (const auto at = Placement(remote, p->signal->name, filled)) {
      place(*p, *at);
    } else {
      out.issues.push_back({p->signal->name, p->signal->line, "no key is free for it"});
    }
  }

  // Last exit before `remote` is changed; the issues gathered so far are still returned.
  if (out.coded + out.learned == 0) {
    out.result = kIrTextNoKeys;
    return out;
  }
  // Replaces the whole slot: keys that got no signal now hold empty records, not their former
  // codes.
  remote.slotKeys[static_cast<std::size_t>(slot)] = std::move(keys);
  device::TSlotInfo& info = remote.header.slots[static_cast<std::size_t>(slot)];
  // The header entry has to change along with the keys, or it would go on describing the former
  // contents.
  info.label = kFileSlotLabel;
  info.brand = std::string_view{};
  info.model = std::string_view{};
  info.deviceType = std::string_view{};
  info.modelIndex = device::kNoModelIndex;
  info.codeIndex = device::kNoCodeIndex;
  info.origin = device::SlotOrigin::kIrTextFile;
  remote.historyPosition = -1;
  out.result = kIrTextLoaded;
  return out;
}

IrSlotRead ReadIrSignalSlot(std::span<const std::uint8_t> bytes, device::TCurrCodeInfo& remote,
                            int slot, waveform::SignalIdentifier& identifier,
                            RawIdentityCache* cache) {
  const IrReadResult parsed = ParseIrSignalFile(bytes);
  IrSlotRead out;
  if (!parsed.ok()) {
    out.result = parsed.status == IrReadStatus::kUnreadable ? kIrTextUnreadable : kIrTextNotIrFile;
    for (const IrIssue& i : parsed.issues) out.issues.push_back({{}, i.line, i.message});
    return out;
  }
  out = ReadIrSignalSlot(parsed.file, remote, slot, identifier, cache);
  // Parser issues carry no signal name and follow the signal issues, so the list is not sorted by
  // line.
  for (const IrIssue& i : parsed.issues) out.issues.push_back({{}, i.line, i.message});
  return out;
}

IrSlotRead ReadIrSignalSlot(const std::filesystem::path& path, device::TCurrCodeInfo& remote,
                            int slot, waveform::SignalIdentifier& identifier) {
  std::error_code error;
  // .ir files of a remote are a few kilobytes; this bounds a wrong pick.
  const auto bytes = ReadUserFile(path, 64ULL << 20, error);
  if (!bytes) {
    IrSlotRead out;
    out.result = kIrTextUnreadable;
    out.issues.push_back({{}, 0, path.string() + ": " + error.message()});
    return out;
  }
  return ReadIrSignalSlot(*bytes, remote, slot, identifier);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// A raw .ir signal from durations in tenths of a microsecond: runs of one
// sign merged, leading gaps and zeros left out, each duration rounded to
// whole microseconds (at least 1, at most the format's limit). nullopt when
// nothing is left or there are too many durations.
std::optional<IrRawSignal> RawFromTenths(std::span<const std::int32_t> tenths,
                                         std::uint32_t carrierHz) {
  std::vector<std::int64_t> runs;
  for (const std::int32_t d : tenths) {
    // The .ir durations carry no sign, so their meaning lies in their position: the list has to
    // start with a pulse and alternate. Dropping a zero also lets equal signs on both sides of it
    // merge.
    if (d == 0 || (runs.empty() && d < 0)) continue;
    if (!runs.empty() && (runs.back() > 0) == (d > 0)) {
      // Runs are summed in 64 bits, so long merged gaps do not overflow. Example: 0, -300, 5600,
      // 34, -5604 leaves the runs 5634 and -5604, written as 563 and 560.
      runs.back() += d;
    } else {
      runs.push_back(d);
    }
  }
  // The limit applies after merging, so a longer input can still fit.
  if (runs.empty() || runs.size() > kMaxIrRawDurations) return std::nullopt;
  IrRawSignal raw;
  raw.frequencyHz = carrierHz;
  raw.dutyCycle = kIrDefaultDutyCycle;
  for (const std::int64_t r : runs) {
    // A run of 3 tenths rounds to 0 and is raised to 1, since a zero duration would blur the
    // alternation of pulse and gap.
    const std::int64_t us = (std::llabs(r) + 5) / 10;
    raw.durationsUs.push_back(
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(us, 1, kMaxIrDurationUs)));
  }
  return raw;
}

// The 64-bit parameter takes both the unsigned carrier of a protocol and the signed one of a key
// without changing their value.
bool CarrierFits(std::int64_t hz) {
  return hz >= kMinIrFrequencyHz && hz <= kMaxIrFrequencyHz;
}

}  // namespace

// Each key goes through the possible forms in turn: named parameters or parsed signal as
// `codedKeys` asks, then rendering, then its learned timings. `done` tells that a form was found,
// and `problem` keeps the latest reason why one failed. An invalid slot gives an empty result
// without issues.
IrSlotWrite SlotToIrSignals(const device::TCurrCodeInfo& remote, int slot,
                            protocol::TMyClientGsList& library, CodedKeys codedKeys) {
  IrSlotWrite out;
  if (!IsSlotIndex(slot)) return out;
  const device::TSrcKeyInfoItems& keys = remote.slotKeys[static_cast<std::size_t>(slot)];
  std::vector<bool> filled(keys.size(), false);
  // Runs parallel to out.file.signals: both grow together at the end of the loop, and the naming
  // step relies on that.
  std::vector<std::size_t> at;  // the key of each signal written
  waveform::TIRDecoding decoder;

  for (std::size_t i = 0; i < keys.size(); ++i) {
    const device::TSrcKeyInfoItem& key = keys[i];
    // Empty keys are passed over without an issue.
    if (!key.IsCoded() && !key.IsLearned()) continue;
    std::string name = key.keyName.Str();
    if (name.empty()) name = TemplateKeyName(remote, i);
    // The last resort, so that each signal has a name: key 7 becomes "Key 7".
    if (name.empty()) name = "Key " + std::to_string(i);
    const auto issue = [&](std::string message) {
      out.issues.push_back({name, 0, std::move(message)});
    };

    IrSignal signal;
    std::optional<std::string> problem;
    bool done = false;
    if (key.IsCoded()) {
      // Bounds the stored count by the size of the parameter array, which is indexed below.
      const std::size_t count = std::min<std::size_t>(key.paramCount, device::kMaxParams);
      std::vector<std::uint32_t> params;
      bool fits = true;
      for (std::size_t j = 0; j < count; ++j) {
        fits = fits && key.params[j] >= 0 &&
               key.params[j] <= std::numeric_limits<std::uint32_t>::max();
        // The cast may wrap, for instance -1 to 4294967295; such a list is not used, because
        // `fits` is then false and the parsed form is ruled out.
        params.push_back(static_cast<std::uint32_t>(key.params[j]));
      }
      const int libraryIndex = protocol::FindProtocol(library, key.protocolName.View());
      const auto settable = SettableParams(library, libraryIndex);
      // There must be a name for each parameter, as the loop below indexes `settable` up to
      // `count`. When there are too few, the key is rendered instead.
      if (codedKeys == CodedKeys::kByParameters && settable && settable->size() >= count) {
        signal.type = IrSignal::Type::kCoded;
        signal.coded.protocol = std::string(
            library[static_cast<std::size_t>(libraryIndex)].tree.Protocol().title.View());
        for (std::size_t j = 0; j < count; ++j) {
          signal.coded.params.emplace_back(std::string((*settable)[j].name.View()), key.params[j]);
        }
        done = true;
      } else if (auto parsed = fits && (codedKeys == CodedKeys::kParsedOrRaw ||
                                        codedKeys == CodedKeys::kParsedWithRaw)
                                   ? UnmapParsedSignal(key.protocolName.View(), params)
                                   : std::nullopt) {
        signal.type = IrSignal::Type::kParsed;
        signal.parsed = std::move(*parsed);
        done = true;
      }
      // Rendered: when nothing else was written, and besides the parsed
      // signal for kParsedWithRaw.
      if (!done || codedKeys == CodedKeys::kParsedWithRaw) {
        const int index = protocol::FindProtocol(library, key.protocolName.View());
        if (index < 0) {
          problem = "protocol " + key.protocolName.Str() + " is not in the protocol library";
        } else {
          protocol::TMyClientGs& entry = library[static_cast<std::size_t>(index)];
          const std::uint32_t carrier = entry.tree.Protocol().carrier;
          if (!CarrierFits(carrier)) {
            problem = "protocol " + key.protocolName.Str() + " is sent at " +
                      std::to_string(carrier) + " Hz, which .ir files cannot hold";
          } else {
            try {
              decoder.SetProtocol(&entry.tree);
              decoder.SetRepetitionCount(1);
              // The second argument is the index of the last parameter: 2 for three parameters, -1
              // for none.
              decoder.SetParamValues(std::span(key.params.data(), count),
                                     static_cast<std::int32_t>(count) - 1, false);
              decoder.BuildWave();
              if (auto raw = RawFromTenths(decoder.Durations(), carrier)) {
                // For kParsedWithRaw the signal already has its parsed type and must keep it; the
                // rendering only fills `raw` beside it.
                if (!done) signal.type = IrSignal::Type::kRaw;
                signal.raw = std::move(*raw);
                done = true;
              } else {
                problem = "protocol " + key.protocolName.Str() + " renders no signal that fits";
              }
            } catch (const std::exception& e) {
              problem = std::string("rendering failed: ") + e.what();
            }
            // Reached after a caught exception too. The decoder is shared by all keys of the loop
            // and should not keep pointing at this entry's tree.
            decoder.SetProtocol(nullptr);
          }
        }
      }
    }
    // Fallback for a coded key that found no other form. When it succeeds, the `problem` of the
    // coded attempt is not reported.
    if (!done && key.IsLearned()) {
      std::vector<std::int32_t> tenths;
      for (const auto& list : key.timingListsUs) {
        for (const std::int32_t us : list) {
          // Multiplied in 64 bits and clamped: 300,000,000 us would be 3,000,000,000 tenths,
          // beyond a 32-bit int. The lists are joined in their stored order, and RawFromTenths
          // merges equal signs where they meet.
          tenths.push_back(static_cast<std::int32_t>(
              std::clamp<std::int64_t>(std::int64_t{us} * 10, INT32_MIN, INT32_MAX)));
        }
      }
      if (!CarrierFits(key.carrierHz)) {
        problem = "learned without a carrier .ir files can hold (" + std::to_string(key.carrierHz) +
                  " Hz)";
      } else if (auto raw = RawFromTenths(tenths, static_cast<std::uint32_t>(key.carrierHz))) {
        signal.type = IrSignal::Type::kRaw;
        signal.raw = std::move(*raw);
        done = true;
      } else {
        problem = "its learned timings hold no signal";
      }
    }
    if (!done) {
      issue(problem.value_or("nothing to write"));
      continue;
    }
    // Moved only now, as the `issue` lambda refers to `name` and must not run after this.
    signal.name = std::move(name);
    out.file.signals.push_back(std::move(signal));
    at.push_back(i);
  }
  // The plain name where the reader brings the signal back to its key; the
  // others get "<index>," in front, which may free other names, so again
  // until every signal lands where it was.
  for (bool changed = true; changed;) {
    changed = false;
    // Computed anew for all signals each round: one that got an index no longer claims a key by
    // name, so signals after it can land elsewhere.
    const std::vector<std::optional<std::size_t>> lands =
        Placements(remote, out.file, filled.size());
    for (std::size_t j = 0; j < lands.size(); ++j) {
      // A signal that finds no key compares unequal as well and gets its index.
      if (lands[j] == at[j]) continue;
      // If key 7 is called "Vol+" while the template gives that name to a free key 2, the signal
      // would land on 2 and is renamed "7,Vol+". Once indexed it lands on its own key in every
      // later round, so no name is prefixed twice and the loop ends.
      out.file.signals[j].name = std::to_string(at[j]) + "," + out.file.signals[j].name;
      changed = true;
    }
  }
  return out;
}

IrSlotSave SaveIrSignalSlot(const std::filesystem::path& path, const device::TCurrCodeInfo& remote,
                            int slot, protocol::TMyClientGsList& library,
                            const WriteOptions& options) {
  IrSlotWrite made = SlotToIrSignals(remote, slot, library);
  IrSlotSave out;
  // Keys that could not be written do not stop the save, so a caller has to look at the issues as
  // well as the write error.
  out.issues = std::move(made.issues);
  const std::string text = FormatIrSignalFile(made.file);
  // The span only views `text`, which therefore has to live until Write returns.
  out.write.error = options.Write(
      path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return out;
}

}  // namespace rct::userdata
