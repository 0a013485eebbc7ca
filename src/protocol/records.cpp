/*
 * Converts the three fixed-size records of a protocol tree between raw bytes and structs. One
 * table per record kind pairs byte offsets with struct members, and both directions use that same
 * table, so a field added there is read and written together. The Parse functions come in two
 * forms, one filling a caller's record and one returning a new record by way of the first. The
 * Serialize functions share one template that differs only in size and table.
 */
#include "protocol/records.h"

#include <tuple>

namespace rct::protocol {
namespace {

using app::Field;

// One table per record kind: each field's offset and member, read and
// written from this list alone (the layouts are drawn in records.h).

constexpr auto kProtocolFields = std::make_tuple(  //
    Field{1, &TProtocolRec::name},                 //
    Field{9, &TProtocolRec::title},                //
    Field{40, &TProtocolRec::carrier},             //
    Field{44, &TProtocolRec::timeUnit},            //
    Field{46, &TProtocolRec::symbols},             // 16 x string[20], 21 bytes apart
    Field{382, &TProtocolRec::digitOrder});
// A table that does not fit its record size stops the build. The symbols end at 46 + 16 * 21 =
// 382, exactly where digitOrder begins, so neither can move or grow alone.
static_assert(app::FieldsFit(kProtocolFields, kProtocolRecSize));

// Fields are packed at odd offsets such as 17, 21 and 25, without alignment padding, so the bytes
// cannot simply be overlaid with an ordinary struct.
constexpr auto kFrameFields = std::make_tuple(  //
    Field{0, &TFrameRec::id},                   //
    Field{4, &TFrameRec::name},                 //
    Field{17, &TFrameRec::sameAs},              //
    Field{21, &TFrameRec::inverseOf},           //
    Field{25, &TFrameRec::lastZero},            //
    Field{56, &TFrameRec::lastOne},             //
    Field{87, &TFrameRec::span},                //
    Field{91, &TFrameRec::keepLast},            //
    Field{92, &TFrameRec::total},               //
    Field{97, &TFrameRec::repeated});
static_assert(app::FieldsFit(kFrameFields, kFrameRecSize));

constexpr auto kCodePartFields = std::make_tuple(  //
    Field{0, &TCodePartRec::id},                   //
    Field{4, &TCodePartRec::name},                 //
    Field{15, &TCodePartRec::text},                //
    Field{46, &TCodePartRec::isData},              //
    Field{47, &TCodePartRec::sameAs},              //
    Field{51, &TCodePartRec::inverseOf},           //
    Field{55, &TCodePartRec::digitRange},          //
    Field{61, &TCodePartRec::kind},                //
    Field{62, &TCodePartRec::value},               //
    Field{70, &TCodePartRec::isParam},             //
    Field{71, &TCodePartRec::formula},             //
    Field{132, &TCodePartRec::span});
static_assert(app::FieldsFit(kCodePartFields, kCodePartRecSize));

// Size has to be given by the caller because it cannot be deduced from the arguments. The empty
// braces zero the array first, so bytes that no field covers come out as 0 instead of being
// undefined.
template <std::size_t Size, typename Table, typename Record>
std::array<std::uint8_t, Size> Serialize(const Table& table, const Record& rec) {
  std::array<std::uint8_t, Size> out{};
  app::StoreFields(table, rec, out);
  return out;
}

}  // namespace

// The span's length is part of its type, so no length test is needed here; the caller must cut out
// exactly kProtocolRecSize bytes.
void ParseProtocolRec(std::span<const std::uint8_t, kProtocolRecSize> bytes, TProtocolRec& rec) {
  app::LoadFields(kProtocolFields, bytes, rec);
}

void ParseFrameRec(std::span<const std::uint8_t, kFrameRecSize> bytes, TFrameRec& rec) {
  app::LoadFields(kFrameFields, bytes, rec);
}

void ParseCodePartRec(std::span<const std::uint8_t, kCodePartRecSize> bytes, TCodePartRec& rec) {
  app::LoadFields(kCodePartFields, bytes, rec);
}

// Starts from a default-constructed record, so members missing from the table keep their defaults.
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

// Parsing and serialising again does not preserve bytes outside the table's fields, such as byte
// 0: they are not kept in the record and return as 0.
std::array<std::uint8_t, kProtocolRecSize> SerializeProtocolRec(const TProtocolRec& rec) {
  return Serialize<kProtocolRecSize>(kProtocolFields, rec);
}

std::array<std::uint8_t, kFrameRecSize> SerializeFrameRec(const TFrameRec& rec) {
  return Serialize<kFrameRecSize>(kFrameFields, rec);
}

std::array<std::uint8_t, kCodePartRecSize> SerializeCodePartRec(const TCodePartRec& rec) {
  return Serialize<kCodePartRecSize>(kCodePartFields, rec);
}

}  // namespace rct::protocol
