/*
 * Sends the three record kinds through their byte form and back: a filled record is serialized and
 * parsed, and its bytes are parsed and serialized again. Both comparisons are relative, so a field
 * moved in reader and writer alike would still pass; absolute offsets are not pinned here.
 */
#include "protocol/records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace rct::protocol {
namespace {

// Every field of each record kind set away from its default: a field that
// the table leaves out, or reads from another offset than it writes to, no
// longer comes back.
TProtocolRec FullProtocolRec() {
  TProtocolRec r;
  r.name = "PID0123";
  r.title = std::string(30, 'T');
  r.carrier = 0x89ABCDEF;
  r.timeUnit = 0xFEDC;
  // The index at the front makes every symbol different, so a slot read from its neighbour's place
  // shows.
  for (std::size_t i = 0; i < kSymbolCount; ++i)
    r.symbols[i] = std::to_string(i) + ",-" + "99999999999999999";
  r.digitOrder = -5;
  return r;
}

TFrameRec FullFrameRec() {
  TFrameRec r;
  r.id = -100;
  r.name = "Frame name12";
  r.sameAs = 0x7FFFFFFF;
  r.inverseOf = -0x7FFFFFFF;
  r.lastZero = std::string(30, 'z');
  r.lastOne = "1,-3";
  r.span = 123456789;
  r.keepLast = 0;
  r.total = 108000;
  r.repeated = 0xFF;
  return r;
}

TCodePartRec FullCodePartRec() {
  TCodePartRec r;
  r.id = 77;
  r.name = "Part name!";
  r.text = "9000,-4500|560";
  r.isData = 1;
  r.sameAs = 12;
  r.inverseOf = 13;
  r.digitRange = "10-15";
  r.kind = kKindNeverParam;
  // In two's complement this is 0xFEDCBA9876543211: eight different bytes, so a swapped or lost
  // half shows.
  r.value = -0x123456789ABCDEF;
  r.isParam = 2;
  r.formula = std::string(60, 'f');
  r.span = -9;
  return r;
}

TEST(RecordLayout, EveryFieldOfEachKindReadsBackWhatWasWritten) {
  struct Kind {
    const char* name;
    // Catches a field that the layout leaves out on both ways, which would come back with its
    // default.
    std::function<bool()> parsedEqualsWritten;
    // Does not rest on the records' operator==, so it also notices a difference that the
    // comparison would not look at.
    std::function<bool()> rewrittenBytesEqual;
  };
  const Kind kinds[] = {
      {"protocol",
       [] {
         const TProtocolRec r = FullProtocolRec();
         return ParseProtocolRec(SerializeProtocolRec(r)) == r;
       },
       [] {
         const auto bytes = SerializeProtocolRec(FullProtocolRec());
         return SerializeProtocolRec(ParseProtocolRec(bytes)) == bytes;
       }},
      {"frame",
       [] {
         const TFrameRec r = FullFrameRec();
         return ParseFrameRec(SerializeFrameRec(r)) == r;
       },
       [] {
         const auto bytes = SerializeFrameRec(FullFrameRec());
         return SerializeFrameRec(ParseFrameRec(bytes)) == bytes;
       }},
      {"code part",
       [] {
         const TCodePartRec r = FullCodePartRec();
         return ParseCodePartRec(SerializeCodePartRec(r)) == r;
       },
       [] {
         const auto bytes = SerializeCodePartRec(FullCodePartRec());
         return SerializeCodePartRec(ParseCodePartRec(bytes)) == bytes;
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    EXPECT_TRUE(kind.parsedEqualsWritten());
    EXPECT_TRUE(kind.rewrittenBytesEqual());
  }
}

// Parsing into an existing record replaces every field, texts included.
TEST(RecordLayout, ParsingInPlaceReplacesEveryField) {
  TCodePartRec part = FullCodePartRec();
  // A default record is parsed over a filled one: whatever the parser did not assign would keep
  // its old value, such as the 60-character formula.
  ParseCodePartRec(SerializeCodePartRec(TCodePartRec{}), part);
  EXPECT_EQ(part, TCodePartRec{});
  EXPECT_EQ(SerializeCodePartRec(part), SerializeCodePartRec(TCodePartRec{}));
}

}  // namespace
}  // namespace rct::protocol
