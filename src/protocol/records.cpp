#include "protocol/records.h"

namespace rct::protocol {
namespace {

using app::LoadLe16;
using app::LoadLe32;
using app::StoreLe16;
using app::StoreLe32;

std::int32_t LoadI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(LoadLe32(p));
}

std::int64_t LoadI64(const std::uint8_t* p) {
  const std::uint64_t low = LoadLe32(p);
  const std::uint64_t high = LoadLe32(p + 4);
  return static_cast<std::int64_t>(low | (high << 32));
}

void StoreI32(std::uint8_t* p, std::int32_t v) {
  StoreLe32(p, static_cast<std::uint32_t>(v));
}

void StoreI64(std::uint8_t* p, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  StoreLe32(p, static_cast<std::uint32_t>(u));
  StoreLe32(p + 4, static_cast<std::uint32_t>(u >> 32));
}

}  // namespace

bool TProtocolRec::operator==(const TProtocolRec& other) const {
  if (!SameText(name, other.name) || !SameText(title, other.title) || carrier != other.carrier ||
      timeUnit != other.timeUnit || digitOrder != other.digitOrder) {
    return false;
  }
  for (std::size_t i = 0; i < kSymbolCount; ++i) {
    if (!SameText(symbols[i], other.symbols[i])) return false;
  }
  return true;
}

bool TFrameRec::operator==(const TFrameRec& other) const {
  return id == other.id && SameText(name, other.name) && sameAs == other.sameAs &&
         inverseOf == other.inverseOf && SameText(lastZero, other.lastZero) &&
         SameText(lastOne, other.lastOne) && span == other.span && keepLast == other.keepLast &&
         total == other.total && repeated == other.repeated;
}

bool TCodePartRec::operator==(const TCodePartRec& other) const {
  return id == other.id && SameText(name, other.name) && SameText(text, other.text) &&
         isData == other.isData && sameAs == other.sameAs && inverseOf == other.inverseOf &&
         SameText(digitRange, other.digitRange) && kind == other.kind && value == other.value &&
         isParam == other.isParam && SameText(formula, other.formula) && span == other.span;
}

void ParseProtocolRec(std::span<const std::uint8_t, kProtocolRecSize> bytes, TProtocolRec& rec) {
  const std::uint8_t* p = bytes.data();
  LoadShortString(p + 1, rec.name);
  LoadShortString(p + 9, rec.title);
  rec.carrier = LoadLe32(p + 40);
  rec.timeUnit = LoadLe16(p + 44);
  for (std::size_t i = 0; i < kSymbolCount; ++i) LoadShortString(p + 46 + 21 * i, rec.symbols[i]);
  rec.digitOrder = LoadI32(p + 382);
}

void ParseFrameRec(std::span<const std::uint8_t, kFrameRecSize> bytes, TFrameRec& rec) {
  const std::uint8_t* p = bytes.data();
  rec.id = LoadI32(p);
  LoadShortString(p + 4, rec.name);
  rec.sameAs = LoadI32(p + 17);
  rec.inverseOf = LoadI32(p + 21);
  LoadShortString(p + 25, rec.lastZero);
  LoadShortString(p + 56, rec.lastOne);
  rec.span = LoadI32(p + 87);
  rec.keepLast = p[91];
  rec.total = LoadI32(p + 92);
  rec.repeated = p[97];
}

void ParseCodePartRec(std::span<const std::uint8_t, kCodePartRecSize> bytes, TCodePartRec& rec) {
  const std::uint8_t* p = bytes.data();
  rec.id = LoadI32(p);
  LoadShortString(p + 4, rec.name);
  LoadShortString(p + 15, rec.text);
  rec.isData = p[46];
  rec.sameAs = LoadI32(p + 47);
  rec.inverseOf = LoadI32(p + 51);
  LoadShortString(p + 55, rec.digitRange);
  rec.kind = p[61];
  rec.value = LoadI64(p + 62);
  rec.isParam = p[70];
  LoadShortString(p + 71, rec.formula);
  rec.span = LoadI32(p + 132);
}

TProtocolRec ParseProtocolRec(std::span<const std::uint8_t, kProtocolRecSize> bytes) {
  TProtocolRec rec;
  ParseProtocolRec(bytes, rec);
  return rec;
}

TFrameRec ParseFrameRec(std::span<const std::uint8_t, kFrameRecSize> bytes) {
  TFrameRec rec;
  ParseFrameRec(bytes, rec);
  return rec;
}

TCodePartRec ParseCodePartRec(std::span<const std::uint8_t, kCodePartRecSize> bytes) {
  TCodePartRec rec;
  ParseCodePartRec(bytes, rec);
  return rec;
}

std::array<std::uint8_t, kProtocolRecSize> SerializeProtocolRec(const TProtocolRec& rec) {
  std::array<std::uint8_t, kProtocolRecSize> out{};
  std::uint8_t* p = out.data();
  StoreShortString(p + 1, rec.name);
  StoreShortString(p + 9, rec.title);
  StoreLe32(p + 40, rec.carrier);
  StoreLe16(p + 44, rec.timeUnit);
  for (std::size_t i = 0; i < kSymbolCount; ++i) StoreShortString(p + 46 + 21 * i, rec.symbols[i]);
  StoreI32(p + 382, rec.digitOrder);
  return out;
}

std::array<std::uint8_t, kFrameRecSize> SerializeFrameRec(const TFrameRec& rec) {
  std::array<std::uint8_t, kFrameRecSize> out{};
  std::uint8_t* p = out.data();
  StoreI32(p, rec.id);
  StoreShortString(p + 4, rec.name);
  StoreI32(p + 17, rec.sameAs);
  StoreI32(p + 21, rec.inverseOf);
  StoreShortString(p + 25, rec.lastZero);
  StoreShortString(p + 56, rec.lastOne);
  StoreI32(p + 87, rec.span);
  p[91] = rec.keepLast;
  StoreI32(p + 92, rec.total);
  p[97] = rec.repeated;
  return out;
}

std::array<std::uint8_t, kCodePartRecSize> SerializeCodePartRec(const TCodePartRec& rec) {
  std::array<std::uint8_t, kCodePartRecSize> out{};
  std::uint8_t* p = out.data();
  StoreI32(p, rec.id);
  StoreShortString(p + 4, rec.name);
  StoreShortString(p + 15, rec.text);
  p[46] = rec.isData;
  StoreI32(p + 47, rec.sameAs);
  StoreI32(p + 51, rec.inverseOf);
  StoreShortString(p + 55, rec.digitRange);
  p[61] = rec.kind;
  StoreI64(p + 62, rec.value);
  p[70] = rec.isParam;
  StoreShortString(p + 71, rec.formula);
  StoreI32(p + 132, rec.span);
  return out;
}

}  // namespace rct::protocol
