/*
 * Tests protocol definitions as JSON text, as TMyClientGs entries and as library bytes, and the
 * conversions between them. A folder of test definitions goes to a library, to a dumped folder and
 * back, and trees, directory fields and library bytes must agree. One dense in-memory definition
 * covers fields away from their defaults, and tables of damaged definitions check which file,
 * protocol and field an error names. The error of a result is set on failure, so tests check ok()
 * before they dereference it.
 */
#include "protocol/definition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tree_builder.h"

namespace rct::protocol {
namespace {

using nlohmann::json;
using test::Stream;

const std::filesystem::path kProtocols = std::filesystem::path(RCT_TEST_DATA_DIR) / "protocols";

// Accepts comments and throws on malformed text. Comparing the parsed values ignores white space
// and key order.
json ParsedJson(const std::string& text) {
  return json::parse(text, nullptr, true, true);
}

// Library bytes of a set of protocols: equal bytes, equal trees and entries.
std::vector<std::uint8_t> LibraryBytes(const std::vector<TMyClientGs>& protocols) {
  app::BuildResult built = BuildProtocolLibrary(protocols, kCompiledLibraryTitle);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
  // bytes.
  EXPECT_TRUE(built.ok()) << built.message;
  return built.bytes;
}

// The directory fields that a definition states.
void ExpectSameEntry(const TMyClientGs& a, const TMyClientGs& b, const std::string& what) {
  EXPECT_EQ(Stream(a.tree), Stream(b.tree)) << what;
  EXPECT_EQ(a.kind, b.kind) << what;
  EXPECT_EQ(a.dirName.View(), b.dirName.View()) << what;
  EXPECT_EQ(a.dirNote.View(), b.dirNote.View()) << what;
  EXPECT_EQ(a.dirExtra.View(), b.dirExtra.View()) << what;
  EXPECT_EQ(a.stamp, b.stamp) << what;
  EXPECT_EQ(a.blockTag, b.blockTag) << what;
}

TEST(ProtocolDefinition, TestProtocolsRoundTripThroughTheLibrary) {
  const DefinitionFolder source = ReadDefinitionFolder(kProtocols);
  ASSERT_TRUE(source.ok()) << source.errors.front().ToString();
  // An empty folder would otherwise pass the loop below without checking anything.
  ASSERT_GE(source.protocols.size(), 3u);
  const std::vector<std::uint8_t> library = LibraryBytes(source.protocols);

  TMyClientGsList loaded;
  ASSERT_EQ(LoadProtocolLibraryPayload(library, loaded), kLibraryLoaded);
  rct::test::TempDir dump;
  ASSERT_EQ(WriteDefinitionFolder(loaded, dump.path()).message, "");

  // definition -> library -> dump -> definition: the same protocols in the
  // same order, and the same library bytes.
  const DefinitionFolder again = ReadDefinitionFolder(dump.path());
  ASSERT_TRUE(again.ok()) << again.errors.front().ToString();
  ASSERT_EQ(again.protocols.size(), source.protocols.size());
  for (std::size_t i = 0; i < source.protocols.size(); ++i) {
    ExpectSameEntry(again.protocols[i], source.protocols[i],
                    std::string(source.protocols[i].tree.Protocol().name.View()));
    // The dump is in canonical form: writing it again changes nothing.
    const std::string name(source.protocols[i].tree.Protocol().name.View());
    // Dump names start with a four-digit list index, such as 0002_ for the third protocol, so
    // sorting by name keeps the list order. The prefix built here holds for indexes below 100.
    const std::string file =
        dump / ((i < 10 ? "000" : "00") + std::to_string(i) + "_" + name + ".json");
    EXPECT_EQ(WriteProtocolDefinition(again.protocols[i]), rct::test::ReadFile(file)) << file;
  }
  EXPECT_EQ(LibraryBytes(again.protocols), library);
}

TEST(ProtocolDefinition, CanonicalTestProtocolsDumpAsWritten) {
  // These three are written in the writer's own form: their dump states
  // exactly what the file states (comments aside).
  for (const char* file : {"nec1.json", "rc5.json", "sirc12.json"}) {
    const DefinitionResult read = ReadProtocolDefinition(kProtocols / file);
    ASSERT_TRUE(read.ok()) << read.error->ToString();
    EXPECT_EQ(ParsedJson(WriteProtocolDefinition(read.protocol)),
              ParsedJson(rct::test::ReadFile(kProtocols / file)))
        << file;
  }
}

TEST(ProtocolDefinition, TestProtocolsHaveTheirParameters) {
  const DefinitionFolder folder = ReadDefinitionFolder(kProtocols);
  ASSERT_TRUE(folder.ok());
  TMyClientGsList list;
  ASSERT_EQ(LoadProtocolLibraryPayload(LibraryBytes(folder.protocols), list), kLibraryLoaded);
  struct Expect {
    const char* name;
    const char* params;  // names with digit counts, toggles marked '~'
  };
  const Expect expects[] = {
      {"PID0001", "D8 S8 F8"}, {"PID0043", "~T1 D5 F6"}, {"PID0020", "F7 D5"}};
  for (const Expect& e : expects) {
    const int index = FindProtocol(list, e.name);
    // ASSERT ends the test on a missing name, so the lookup of PID0001 after the loop, which has
    // no check of its own, can rely on a valid index.
    ASSERT_GE(index, 0) << e.name;
    const auto params = GetTrueParams(list[static_cast<std::size_t>(index)].tree, true);
    ASSERT_TRUE(params);
    std::string got;
    for (const TTruePara& p : *params) {
      // Joins the parameters into one string: a toggle T of 1 digit, D of 5 and F of 6 give "~T1
      // D5 F6". Their order is therefore checked too.
      got += std::string(got.empty() ? "" : " ") + (p.isToggle ? "~" : "") +
             std::string(p.name.View()) + std::to_string(p.digits);
    }
    EXPECT_EQ(got, e.params) << e.name;
  }
  // NEC1: the inverted function links to F; the ditto frame repeats.
  TMyTeeView& nec = list[static_cast<std::size_t>(FindProtocol(list, "PID0001"))].tree;
  EXPECT_EQ(nec.FrameNode(0).Child(4).CodePart().inverseOf,
            nec.FrameNode(0).Child(3).CodePart().id);
  TMyTreeViewList sequence;
  EXPECT_FALSE(FrameSequence(nec, 2, sequence).repeatedNotLast);
  EXPECT_EQ(sequence.size(), 3u);
}

// Raw text, so the comment line inside reaches the parser and must be accepted. IDs are left out
// in places to exercise numbering: after frame 10 comes 11, after 5 comes 6, and after part 100
// come 101 to 103. Two parts share the name Dup, which is valid while no reference uses that name;
// the inverse link therefore says 101. The last frame is empty and relies on defaults alone.
constexpr const char* kEveryField = R"({
  // A protocol that sets every field away from its default.
  "name": "PID0999",
  "title": "Every field é€",
  "label": "Root line",
  "carrier": 0,
  "timeUnit": 65535,
  "symbols": ["1,-1", "", "2,-2"],
  "digitOrder": 7,
  "directory": { "kind": 3, "name": "Dir name", "note": "A note", "extra": "Extra", "stamp": "0102030405060708", "tag": 4294967295 },
  "frames": [
    {
      "id": 10,
      "name": "Main",
      "label": "Main frame",
      "lastZero": "1,-5",
      "lastOne": "2,-5",
      "total": -1,
      "repeated": 2,
      "parts": [
        { "id": 100, "name": "Lead", "text": "9000,-4500|4500,-4500" },
        { "name": "Dup", "digits": 12, "kind": "toggle", "value": -9223372036854775808, "param": true },
        { "name": "Dup", "text": "08", "data": 3, "sameAs": "Lead", "kind": "no-param" },
        { "name": "Inv", "label": "", "digits": 8, "inverseOf": 101, "digitRange": "0-3", "kind": 9, "param": 5, "formula": "101:+102:0" }
      ]
    },
    {
      "name": "Copy",
      "sameAs": "Main",
      "keepLast": false
    },
    {
      "id": 5,
      "inverseOf": "Main",
      "lastZero": "1,-1",
      "keepLast": true,
      "parts": [
        { "id": 1, "text": " 8", "data": true }
      ]
    },
    {
    }
  ]
}
)";

TEST(ProtocolDefinition, EveryFieldRoundTrips) {
  const DefinitionResult read = ParseProtocolDefinition(kEveryField, "every.json");
  ASSERT_TRUE(read.ok()) << read.error->ToString();
  const TMyClientGs& gs = read.protocol;
  const TMyTeeView& tree = gs.tree;
  EXPECT_EQ(tree.Protocol().title.View(), "Every field \xE9\x80");  // Windows-1252 bytes
  EXPECT_EQ(tree.Root().Text(), "Root line");
  EXPECT_EQ(tree.Protocol().timeUnit, 65535);
  // The empty symbol before this one keeps its slot, so "2,-2" stays at index 2.
  EXPECT_EQ(tree.Protocol().symbols[2].View(), "2,-2");
  EXPECT_EQ(tree.Protocol().digitOrder, 7);
  EXPECT_EQ(gs.kind, 3);
  EXPECT_EQ(gs.stamp, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(gs.blockTag, 0xFFFFFFFFu);
  ASSERT_EQ(tree.FrameCount(), 4u);

  const TMyTeeMode& main = tree.FrameNode(0);
  EXPECT_EQ(main.Text(), "Main frame");
  EXPECT_EQ(main.Frame().keepLast, 0);  // LastZero given: replacement on
  EXPECT_EQ(main.Frame().repeated, 2);
  EXPECT_EQ(main.Frame().total, -1);
  EXPECT_EQ(main.Child(1).CodePart().id, 101);  // automatic after 100
  // A digit count is stored as text, and stating digits also marks the part as data. The next part
  // gives "text" and "data" itself, and its 3 is kept as it stands.
  EXPECT_EQ(main.Child(1).CodePart().text.View(), "12");
  EXPECT_EQ(main.Child(1).CodePart().isData, 1);
  EXPECT_EQ(main.Child(1).CodePart().kind, kKindToggle);
  // The smallest 64-bit value has no positive counterpart, so it would expose a parser that reads
  // the digits as a signed number and negates afterwards.
  EXPECT_EQ(main.Child(1).CodePart().value, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(main.Child(2).CodePart().sameAs, 100);
  EXPECT_EQ(main.Child(2).CodePart().isData, 3);
  // kind accepts a word or a raw number: "no-param" maps to a constant here, while the part Inv
  // states 9.
  EXPECT_EQ(main.Child(2).CodePart().kind, kKindNeverParam);
  EXPECT_EQ(main.Child(3).CodePart().inverseOf, 101);
  EXPECT_EQ(main.Child(3).CodePart().isParam, 5);
  // An empty label differs from a missing one: the comparison of the written text below fails if
  // the writer drops it.
  EXPECT_EQ(main.Child(3).Text(), "");
  EXPECT_EQ(tree.FrameNode(1).Frame().id, 11);
  EXPECT_EQ(tree.FrameNode(1).Frame().sameAs, 10);
  // An explicit keepLast wins over the derived value. Copy gives no lastZero or lastOne, which
  // alone would yield 1 as for the last frame, yet false sets 0. The next frame gives lastZero,
  // which alone would yield 0, yet true sets 1.
  EXPECT_EQ(tree.FrameNode(1).Frame().keepLast, 0);
  EXPECT_EQ(tree.FrameNode(2).Frame().inverseOf, 10);
  EXPECT_EQ(tree.FrameNode(2).Frame().keepLast, 1);
  EXPECT_EQ(tree.FrameNode(2).Child(0).CodePart().text.View(), " 8");
  EXPECT_EQ(tree.FrameNode(3).Frame().id, 6);
  EXPECT_EQ(tree.FrameNode(3).Frame().keepLast, 1);  // nothing to replace with

  const std::string written = WriteProtocolDefinition(gs);
  // The writer has to leave out defaults and automatic IDs and refer to Main and Lead by name, or
  // the parsed texts would differ. The last frame must come back as an empty object.
  EXPECT_EQ(ParsedJson(written), ParsedJson(kEveryField)) << written;
  const DefinitionResult back = ParseProtocolDefinition(written, "written.json");
  ASSERT_TRUE(back.ok()) << back.error->ToString();
  EXPECT_EQ(Stream(back.protocol.tree), Stream(tree));
  EXPECT_EQ(WriteProtocolDefinition(back.protocol), written);
}

TEST(ProtocolDefinition, ErrorsNameFileProtocolAndField) {
  // Each case replaces the marker in a valid definition.
  const std::string base = R"({
    "name": "PID0009", "carrier": 38000, "timeUnit": 100, "symbols": ["1,-1", "1,-3"], @ROOT@
    "frames": [
      { "name": "A", @FRAME@ "parts": [ { "name": "Lead", "text": "9000,-4500" @PART0@ },
                                       { "name": "D", "digits": 8, "param": true @PART1@ } ] },
      { "name": "B", "parts": [ { "name": "X", "text": "1" @PART2@ } ] }
    ]
  })";
  struct Case {
    const char* marker;
    std::string insert;
    // An empty field marks a case that must parse. message is a fragment to look for in the error
    // text, not the whole of it.
    const char* field;
    const char* message;
  };
  // Lengths are probed one past the limit: 31 characters against 30, 129 against 128, 61 against
  // 60. The case with id 1 collides with frames[0].parts[0], which states no ID and was numbered
  // 1, so part IDs must be unique across frames. The case that renames X to D creates two parts of
  // that name, which makes sameAs ambiguous.
  const Case cases[] = {
      {"@ROOT@", R"("title": "0123456789012345678901234567890",)", "title",
       "31 characters exceeds the limit of 30"},
      {"@ROOT@", R"("label": "two\nlines",)", "label", "line break"},
      {"@ROOT@", R"("title": "tick ✓",)", "title", "Windows-1252"},
      {"@ROOT@", R"("timeUnit": 70000,)", "timeUnit", "out of range"},
      {"@ROOT@", R"("directory": { "note": ")" + std::string(129, 'n') + R"(" },)",
       "directory.note", "limit of 128"},
      {"@ROOT@", R"("directory": { "stamp": "0102" },)", "directory.stamp",
       "16 hexadecimal digits"},
      {"@ROOT@", R"("digitOrder": "backwards",)", "digitOrder", "lsb-first"},
      {"@FRAME@", R"("repated": true,)", "frames[0].repated", "unknown field"},
      {"@FRAME@", R"("name": "ThirteenChars",)", "frames[0].name", "limit of 12"},
      {"@FRAME@", R"("sameAs": 99,)", "frames[0].sameAs", "no frame has the ID 99"},
      {"@FRAME@", R"("lastOne": "1;-3",)", "frames[0].lastOne", "not a comma-separated list"},
      {"@PART0@", R"(, "name": "ElevenChars")", "frames[0].parts[0].name", "limit of 10"},
      {"@PART0@", R"(, "digits": 8)", "frames[0].parts[0].digits", "either"},
      {"@PART0@", R"(, "text": "9000;-4500")", "frames[0].parts[0].text",
       "not a comma-separated list"},
      {"@PART0@", R"(, "text": "9000|")", "", ""},  // a trailing "|" adds no alternative: valid
      {"@PART0@", R"(, "text": "1||2")", "frames[0].parts[0].text", "alternative"},
      {"@PART0@", R"(, "value": "12")", "frames[0].parts[0].value", "integer"},
      {"@PART1@", R"(, "formula": ")" + std::string(61, '1') + R"(")", "frames[0].parts[1].formula",
       "limit of 60"},
      {"@PART1@", R"(, "digits": 65)", "frames[0].parts[1].digits", "out of range"},
      {"@PART1@", R"(, "digitRange": "a-b")", "frames[0].parts[1].digitRange", "low-high"},
      {"@PART1@", R"(, "inverseOf": "Nobody")", "frames[0].parts[1].inverseOf",
       "no code part is named"},
      {"@PART1@", R"(, "kind": "sometimes")", "frames[0].parts[1].kind", "toggle"},
      {"@PART2@", R"(, "id": 1)", "frames[1].parts[0].id", "already used by frames[0].parts[0].id"},
      {"@PART2@", R"(, "name": "D", "sameAs": "D")", "frames[1].parts[0].sameAs", "more than one"},
      {"@PART2@", R"(, "data": true, "text": "eight")", "frames[1].parts[0].text", "digit count"},
  };
  for (const Case& c : cases) {
    std::string text = base;
    for (const char* marker : {"@ROOT@", "@FRAME@", "@PART0@", "@PART1@", "@PART2@"}) {
      const std::size_t at = text.find(marker);
      // Markers that the case does not use are replaced with nothing, since a leftover one would
      // be a syntax error. Wrapping c.marker in std::string compares text, not pointers.
      text.replace(at, std::string(marker).size(), marker == std::string(c.marker) ? c.insert : "");
    }
    const DefinitionResult result = ParseProtocolDefinition(text, "case.json");
    if (std::string(c.field).empty()) {
      // The streamed message is evaluated on failure alone, so error is not dereferenced after a
      // successful parse.
      EXPECT_TRUE(result.ok()) << c.insert << ": " << result.error->ToString();
      continue;
    }
    ASSERT_FALSE(result.ok()) << c.insert;
    const DefinitionError& e = *result.error;
    EXPECT_EQ(e.file, "case.json");
    EXPECT_EQ(e.protocol, "PID0009") << c.insert;
    EXPECT_EQ(e.field, c.field) << c.insert;
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.insert << " -> " << e.message;
  }
}

TEST(ProtocolDefinition, ProtocolLevelErrors) {
  struct Case {
    std::string text;
    const char* protocol;
    const char* field;
  };
  // protocol expects the name as far as it could be read: even the rejected name NEC is reported,
  // while the trailing comma and the array give an empty one.
  const Case cases[] = {
      {R"({ "name": "NEC", "carrier": 1, "timeUnit": 1 })", "NEC", "name"},
      {R"({ "name": "PID0001", "timeUnit": 1 })", "PID0001", "carrier"},
      {R"({ "name": "PID0001", "carrier": 1, "timeUnit": 1, "symbols": ["1,,2"] })", "PID0001",
       "symbols[0]"},
      {R"({ "name": "PID0001", "carrier": 1, "timeUnit": 1, "symbols": ["0123456789012345678901"] })",
       "PID0001", "symbols[0]"},
      {R"({ "name": "PID0001", "carrier": 1.5, "timeUnit": 1 })", "PID0001", "carrier"},
      {R"({ "name": "PID0001", "carrier": 1, "timeUnit": 1, })", "",
       ""},  // syntax: nothing known yet
      {R"([1, 2])", "", "(top level)"},
  };
  for (const Case& c : cases) {
    const DefinitionResult result = ParseProtocolDefinition(c.text, "p.json");
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error->protocol, c.protocol) << c.text;
    EXPECT_EQ(result.error->field, c.field) << c.text;
    // A failed parse leaves a tree with a single node, not a partly filled one.
    EXPECT_EQ(result.protocol.tree.NodeCount(), 1u);
  }
  // Uses the "1,,2" case by its index, so inserting a case before it changes what is tested here.
  const DefinitionResult bad = ParseProtocolDefinition(cases[2].text, "dir/p.json");
  // rfind with position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(bad.error->ToString().rfind("dir/p.json: protocol PID0001: symbols[0]: ", 0), 0u)
      << bad.error->ToString();
}

// Reading goes on after an error: b.json lacks timeUnit, c.json repeats the name from a.json, and
// both are reported. notes.txt yields no error, so it is not taken for a definition.
TEST(ProtocolDefinition, FolderReportsEveryBadFileAndDuplicateNames) {
  rct::test::TempDir dir;
  const std::string good = R"({ "name": "PID0001", "carrier": 38000, "timeUnit": 100 })";
  rct::test::WriteFile(dir / "a.json", good);
  rct::test::WriteFile(dir / "b.json", std::string(R"({ "name": "PID0002", "carrier": 38000 })"));
  rct::test::WriteFile(dir / "c.json", good);
  rct::test::WriteFile(dir / "notes.txt", std::string("not a definition"));
  const DefinitionFolder folder = ReadDefinitionFolder(dir.path());
  ASSERT_EQ(folder.errors.size(), 2u);
  EXPECT_EQ(folder.errors[0].file, (dir / "b.json").string());
  EXPECT_EQ(folder.errors[0].field, "timeUnit");
  // The duplicate is charged to the later file, and the message points at the earlier one.
  EXPECT_EQ(folder.errors[1].file, (dir / "c.json").string());
  EXPECT_NE(folder.errors[1].message.find("a.json"), std::string::npos);
  // One bad file empties the result, valid a.json included, so a caller cannot go on with part of
  // a folder.
  EXPECT_TRUE(folder.protocols.empty());

  // A dump never mixes with existing definitions.
  EXPECT_NE(WriteDefinitionFolder({}, dir.path()).message, "");
}

}  // namespace
}  // namespace rct::protocol
