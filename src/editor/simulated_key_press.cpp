/*
 * Builds key presses for the simulated remote out of typed text, explicit values or a seed.
 * ParseKeyPress splits the text and hands it to RandomKeyPress or ProtocolKeyPress, and
 * RandomKeyPress passes its draws to ProtocolKeyPress too, so every press goes through the same
 * range checks and the same trial encoding. A failure is an empty optional; the reason travels in
 * `why`, except from RandomKeyPress, which gives none.
 */
#include "editor/simulated_key_press.h"

#include <algorithm>
#include <charconv>
#include <random>

#include "device/report_codec.h"
#include "protocol/tree.h"
#include "waveform/ir_decoding.h"
#include "waveform/parsed_protocol.h"
#include "waveform/recorded_signal.h"

namespace rct::editor {

namespace {

// Bounds the draws, so that a library without a deliverable signal ends in nothing and not in an
// endless loop.
constexpr int kRandomAttempts = 64;
// Random values stay below this, so that a random press is a plausible key.
constexpr std::int64_t kRandomValueCap = 256;

// Changes ASCII letters only, whatever the locale.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

std::string KeyPress::Describe() const {
  std::string text = protocolName + " " + title;
  for (const std::int64_t v : values) text += " " + std::to_string(v);
  return text;
}

std::optional<KeyPress> ProtocolKeyPress(protocol::TMyClientGsList& library, std::string_view name,
                                         const std::vector<std::int64_t>& values,
                                         std::string& why) {
  const int index = protocol::FindProtocol(library, name);
  if (index < 0) {
    why = "the protocol library has no protocol " + std::string(name);
    return std::nullopt;
  }
  protocol::TMyClientGs& entry = library[static_cast<std::size_t>(index)];
  const auto ranges = waveform::ParameterRanges(entry.tree);
  if (!ranges) {
    why = std::string(name) + " has parameters that cannot be set";
    return std::nullopt;
  }
  // Must come before the resize below, which would silently cut surplus values off.
  if (values.size() > ranges->size()) {
    why = std::string(name) + " takes " + std::to_string(ranges->size()) + " values";
    return std::nullopt;
  }
  KeyPress press;
  press.values = values;
  // Pads with zeros: 4 and 8 for three parameters become 4, 8, 0.
  press.values.resize(ranges->size(), 0);
  for (std::size_t i = 0; i < ranges->size(); ++i) {
    const waveform::ParameterRange& range = (*ranges)[i];
    if (press.values[i] < 0 || press.values[i] > range.largest) {
      why =
          range.name + " of " + std::string(name) + " takes 0 to " + std::to_string(range.largest);
      return std::nullopt;
    }
  }
  const protocol::TProtocolRec& rec = entry.tree.Protocol();
  press.protocolName = std::string(rec.name.View());
  press.title = std::string(rec.title.View());
  press.signal.durationsTenthsUs = waveform::RecordedSignal(entry.tree, press.values);
  press.signal.carrierHz = static_cast<std::int32_t>(rec.carrier);
  // A trial encoding whose frame is thrown away; only its success counts.
  if (!device::EncodeLearnedFrame(press.signal.durationsTenthsUs, press.signal.carrierHz)) {
    why = "the remote cannot deliver the signal of " + std::string(name) +
          " as one learned frame (too many different pulses, or too long)";
    return std::nullopt;
  }
  return press;
}

std::optional<KeyPress> RandomKeyPress(protocol::TMyClientGsList& library, std::uint32_t seed) {
  // With an empty library, size() - 1 below would wrap round to a huge index.
  if (library.empty()) return std::nullopt;
  std::mt19937 random(seed);
  for (int attempt = 0; attempt < kRandomAttempts; ++attempt) {
    const std::size_t index =
        std::uniform_int_distribution<std::size_t>(0, library.size() - 1)(random);
    protocol::TMyClientGs& entry = library[index];
    const auto ranges = waveform::ParameterRanges(entry.tree);
    // A protocol without settable parameters has nothing to randomise; skipping it still uses up
    // an attempt.
    if (!ranges || ranges->empty()) continue;
    std::vector<std::int64_t> values;
    for (const waveform::ParameterRange& range : *ranges) {
      // A largest value of 15 draws from 0 to 15, one of 65535 from 0 to 255.
      const std::int64_t top = std::min(range.largest, kRandomValueCap - 1);
      values.push_back(
          std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(0, top))(random));
    }
    std::string why;
    // The reason is dropped, as a refused signal only leads to the next draw.
    if (auto press = ProtocolKeyPress(library, entry.tree.Protocol().name.View(), values, why))
      return press;
  }
  return std::nullopt;
}

std::optional<KeyPress> ParseKeyPress(protocol::TMyClientGsList& library, std::string_view text,
                                      std::uint32_t seed, std::string& why) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == ',' || c == ':' || c == '\t') {
      // Runs of separators give no empty words: "PID0001: 4, 8" makes three. The clear is needed
      // because a moved-from string has no specified content.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  if (words.empty()) {
    why = "no key press given (random, or a protocol and its values)";
    return std::nullopt;
  }
  // "random" followed by values is looked up as a protocol name instead.
  if (Upper(words[0]) == "RANDOM" && words.size() == 1) {
    auto press = RandomKeyPress(library, seed);
    if (!press) why = "no protocol of the library makes a signal the remote can deliver";
    return press;
  }
  std::vector<std::int64_t> values;
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::int64_t v = 0;
    const auto [end, error] =
        std::from_chars(words[i].data(), words[i].data() + words[i].size(), v);
    // from_chars stops at the first character it cannot use, so "12x" gives 12 without an error
    // and only the end pointer tells. "-3" passes here and fails the range check of
    // ProtocolKeyPress.
    if (error != std::errc() || end != words[i].data() + words[i].size()) {
      why = "\"" + words[i] + "\" is not a value";
      return std::nullopt;
    }
    values.push_back(v);
  }
  return ProtocolKeyPress(library, Upper(words[0]), values, why);
}

}  // namespace rct::editor
