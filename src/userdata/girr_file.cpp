#include "userdata/girr_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "app/ini_file.h"
#include "userdata/user_file.h"
#include "waveform/pronto.h"

namespace rct::userdata {
namespace {

bool NameIs(const pugi::xml_node& n, const char* name) {
  return app::EqualsNoCase(n.name(), name);
}

// Durations of a <raw> sequence: signed or plain numbers separated by blanks
// or commas; nullopt when one is not a number or leaves the bounds.
std::optional<std::vector<std::uint32_t>> Durations(std::string_view text) {
  std::vector<std::uint32_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '+' || c == '-') {
      ++i;
      continue;
    }
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (ec != std::errc() || v == 0 || v > kMaxIrDurationUs || out.size() >= kMaxIrRawDurations)
      return std::nullopt;
    out.push_back(static_cast<std::uint32_t>(v));
    i = static_cast<std::size_t>(end - text.data());
  }
  return out;
}

std::optional<std::int64_t> Integer(const char* text) {
  std::string_view t = TrimBlanks(text);
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  if (hex) t.remove_prefix(2);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, hex ? 16 : 10);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v < 0) return std::nullopt;
  return v;
}

void ReadCommand(const pugi::xml_node& command, std::uint32_t inheritedFrequency,
                 IrReadResult& out) {
  IrSignal s;
  s.name = command.attribute("name").as_string();
  const auto issue = [&](std::string why) {
    out.issues.push_back({0, (s.name.empty() ? std::string("command") : s.name) + ": " + why});
  };
  if (const pugi::xml_node params = command.child("parameters"); params) {
    s.type = IrSignal::Type::kCoded;
    s.coded.protocol = params.attribute("protocol").as_string();
    for (const pugi::xml_node p : params.children("parameter")) {
      const auto v = Integer(p.attribute("value").as_string());
      if (!v) {
        issue(std::string("parameter ") + p.attribute("name").as_string() + " is not a number");
        return;
      }
      if (s.coded.params.size() >= 16) break;
      s.coded.params.emplace_back(p.attribute("name").as_string(), *v);
    }
    if (s.coded.protocol.empty()) {
      issue("parameters without a protocol");
      return;
    }
    out.file.signals.push_back(std::move(s));
    return;
  }
  if (const pugi::xml_node raw = command.child("raw"); raw) {
    const std::int64_t hz = raw.attribute("frequency").as_llong(inheritedFrequency);
    s.type = IrSignal::Type::kRaw;
    s.raw.frequencyHz = hz >= kMinIrFrequencyHz && hz <= kMaxIrFrequencyHz
                            ? static_cast<std::uint32_t>(hz)
                            : kDefaultIrFrequencyHz;
    for (const char* part : {"intro", "repeat"}) {
      const auto d = Durations(raw.child(part).text().as_string());
      if (!d) {
        issue(std::string("the ") + part + " sequence is not durations within bounds");
        return;
      }
      if (!d->empty()) {
        s.raw.durationsUs = std::move(*d);
        break;
      }
    }
    if (s.raw.durationsUs.size() < 2) {
      issue("no durations");
      return;
    }
    if (s.raw.durationsUs.size() % 2 == 1) s.raw.durationsUs.push_back(40'000);
    out.file.signals.push_back(std::move(s));
    return;
  }
  if (const pugi::xml_node ccf = command.child("ccf"); ccf) {
    const waveform::ProntoDurations p = waveform::ProntoRawToDurations(ccf.text().as_string());
    if (!p.ok || p.durations.empty() || p.durations.size() > kMaxIrRawDurations) {
      issue("the Pronto code cannot be read");
      return;
    }
    s.type = IrSignal::Type::kRaw;
    s.raw.frequencyHz = p.carrier >= kMinIrFrequencyHz && p.carrier <= kMaxIrFrequencyHz
                            ? p.carrier
                            : kDefaultIrFrequencyHz;
    for (const std::int32_t t : p.durations) {
      const std::int64_t us = (std::llabs(static_cast<std::int64_t>(t)) + 5) / 10;
      s.raw.durationsUs.push_back(
          static_cast<std::uint32_t>(std::clamp<std::int64_t>(us, 1, kMaxIrDurationUs)));
    }
    if (s.raw.durationsUs.size() % 2 == 1) s.raw.durationsUs.push_back(40'000);
    out.file.signals.push_back(std::move(s));
    return;
  }
  issue("neither parameters, raw durations nor a Pronto code");
}

std::string Escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 32) out += c;
    }
  }
  return out;
}

}  // namespace

IrReadResult ParseGirrFile(std::span<const std::uint8_t> bytes) {
  IrReadResult out;
  out.status = IrReadStatus::kNotIrFile;
  out.file.fileType = "Girr";
  pugi::xml_document doc;
  // The parser never expands declared entities: only the five predefined
  // ones and character references are replaced, and the document type
  // declaration is skipped, not kept.
  const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
  const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size(), options);
  if (!parsed) {
    out.issues.push_back({0, std::string("not XML: ") + parsed.description()});
    return out;
  }
  const pugi::xml_node root = doc.document_element();
  if (!NameIs(root, "remotes") && !NameIs(root, "remote")) return out;
  out.status = IrReadStatus::kOk;
  // Depth-first without recursion; the stack holds (node, depth, frequency).
  struct Item {
    pugi::xml_node node;
    std::size_t depth;
    std::uint32_t frequency;
  };
  std::vector<Item> stack{{root, 0, kDefaultIrFrequencyHz}};
  std::size_t commands = 0;
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (NameIs(item.node, "command")) {
      if (++commands > kMaxGirrCommands) {
        out.issues.push_back({0, "more than " + std::to_string(kMaxGirrCommands) +
                                     " commands; the rest is left out"});
        break;
      }
      ReadCommand(item.node, item.frequency, out);
      continue;
    }
    if (item.depth >= kMaxGirrDepth) {
      out.issues.push_back({0, "elements nested too deeply are passed over"});
      continue;
    }
    std::vector<Item> children;
    for (const pugi::xml_node child : item.node.children()) {
      if (child.type() == pugi::node_element)
        children.push_back({child, item.depth + 1, item.frequency});
    }
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return out;
}

std::string FormatGirrFile(const IrSignalFile& file, std::string_view remoteName) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<remotes>\n  <remote name=\"" +
                    Escaped(remoteName) + "\">\n    <commandSet name=\"commands\">\n";
  for (const IrSignal& s : file.signals) {
    if (s.type == IrSignal::Type::kCoded) {
      out += "      <command name=\"" + Escaped(s.name) + "\">\n        <parameters protocol=\"" +
             Escaped(s.coded.protocol) + "\">\n";
      for (const auto& [n, v] : s.coded.params) {
        out += "          <parameter name=\"" + Escaped(n) + "\" value=\"" + std::to_string(v) +
               "\"/>\n";
      }
      out += "        </parameters>\n      </command>\n";
    } else if (s.type == IrSignal::Type::kRaw && !s.raw.durationsUs.empty()) {
      out += "      <command name=\"" + Escaped(s.name) + "\">\n        <raw frequency=\"" +
             std::to_string(s.raw.frequencyHz) + "\">\n          <intro>";
      for (std::size_t i = 0; i < s.raw.durationsUs.size(); ++i) {
        out += (i == 0 ? "" : " ") + std::string(i % 2 == 0 ? "+" : "-") +
               std::to_string(s.raw.durationsUs[i]);
      }
      out += "</intro>\n        </raw>\n      </command>\n";
    }
  }
  out += "    </commandSet>\n  </remote>\n</remotes>\n";
  return out;
}

}  // namespace rct::userdata
