/*
 * Checks the loaders and writers of the remote index and the catalogue, which both fill one
 * TMDFYFile. The index load brings device types, brands and models and then derives one search key
 * per model; the catalogue load brings code-list names and cross references. Good files come from
 * the writers and are then altered, or payloads are laid out by hand. Two outcomes recur: a wrong
 * total size fails the load and empties its tables, while counts larger than the data just end the
 * tables early.
 */
#include "catalogue/remote_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/container.h"
#include "support/temp_dir.h"

namespace rct::catalogue {
namespace {

using Bytes = std::vector<std::uint8_t>;
using app::CompressContainer;

// Two types; "Sonix" owns models 0-1, "Panaxa" models 2-4, and "Sonix Pro"
// is an alternative name that shows Panaxa's run.
RemoteIndexSource SmallIndex() {
  RemoteIndexSource s;
  s.deviceTypes = {"TV", "VCR/DVD"};
  s.brands = {{"Sonix", 0}, {"Panaxa", 2}, {"Sonix Pro", 2}};
  // Each row is brand index, name, device type and code number, with the models of a brand next to
  // each other. The 48 letters fill the name field completely, 0xE9 is a byte outside ASCII, and
  // 65535 is the largest 16-bit code.
  s.models = {{0, "KDL 40-S", 0, 100},
              {0, "rm-ed011", 1, 101},
              {1, "AB-12.C", 0, 100},
              {1, std::string(48, 'q'), 0, 7},
              {1, "TX\xE9-1", 1, 65535}};
  return s;
}

CatalogueSource SmallCatalogue() {
  CatalogueSource s;
  s.codeListNames = {"ListOne", std::string(20, 'L')};
  // Each entry is code list, code number and listed code. Entries of one code have to be adjacent,
  // as both for 100 are here, or the writer refuses them.
  s.crossRefs = {{0, 100, 12}, {1, 100, 4000}, {0, 101, 13}};
  return s;
}

Bytes Payload(const RemoteIndexSource& source) {
  BuildResult built = BuildRemoteIndexPayload(source);
  // ASSERT_TRUE works only in functions returning void, so a failed build is recorded here and the
  // bytes are returned anyway.
  EXPECT_TRUE(built.ok()) << built.message;
  return built.bytes;
}

class RemoteIndexTest : public ::testing::Test {
 protected:
  // Writes `bytes` as a file and loads it into `tables`.
  int LoadIndexFile(const Bytes& bytes, std::string_view ignored = "") {
    test::WriteFile(dir_ / "remote.db", bytes);
    return LoadRemoteIndex(dir_ / "remote.db", tables_, ignored);
  }
  int LoadCatalogueFile(const Bytes& bytes) {
    test::WriteFile(dir_ / "Catalogue.dat", bytes);
    return LoadCatalogue(dir_ / "Catalogue.dat", tables_);
  }

  test::TempDir dir_;
  // Shared by the loads of a test, so what an earlier load left behind is visible to the next one.
  TMDFYFile tables_;
};

TEST_F(RemoteIndexTest, WrittenIndexLoadsBackRecordForRecord) {
  const RemoteIndexSource source = SmallIndex();
  const BuildResult file = BuildRemoteIndexFile(source);
  ASSERT_TRUE(file.ok()) << file.message;
  ASSERT_EQ(LoadIndexFile(file.bytes), kLoadOk);

  ASSERT_EQ(tables_.deviceTypes.size(), 2u);
  EXPECT_EQ(tables_.deviceTypes[1].Name(), "VCR/DVD");
  ASSERT_EQ(tables_.brands.size(), 3u);
  ASSERT_EQ(tables_.models.size(), source.models.size());
  ASSERT_EQ(tables_.searchKeys.size(), source.models.size());
  for (std::size_t i = 0; i < source.brands.size(); ++i) {
    EXPECT_EQ(tables_.brands[i].Name(), source.brands[i].name);
    EXPECT_EQ(tables_.brands[i].FirstModel(), source.brands[i].firstModel);
  }
  for (std::size_t i = 0; i < source.models.size(); ++i) {
    const ModelRec& m = tables_.models[i];
    EXPECT_EQ(m.BrandIndex(), source.models[i].brand);
    EXPECT_EQ(m.Name(), source.models[i].name);
    EXPECT_EQ(m.DeviceType(), source.models[i].deviceType);
    EXPECT_EQ(m.CodeNumber(), source.models[i].codeNumber);
  }
  // The alternative name leads to Panaxa's run, whose models name Panaxa.
  const ModelRec& shown = tables_.models[tables_.brands[2].FirstModel()];
  EXPECT_EQ(BrandName(tables_, shown.BrandIndex()), "Panaxa");
  EXPECT_EQ(shown.Name(), "AB-12.C");
  // Keys are built during the load with the ignored characters given.
  EXPECT_EQ(tables_.searchKeys[0].Key(), "KDL 40-S");
}

TEST_F(RemoteIndexTest, ResultCodesForMissingBrokenAndMissizedFiles) {
  const Bytes payload = Payload(SmallIndex());
  const Bytes good = CompressContainer(payload);
  Bytes oneMore = payload;
  oneMore.push_back(0);
  Bytes oneLess(payload.begin(), payload.end() - 1);
  // The index header is 20 bytes, so 19 leave no complete stored size to compare.
  const Bytes shortHeader(payload.begin(), payload.begin() + 19);

  // The expected codes separate two stages: a file that does not unpack is unreadable, and one
  // that unpacks to a length other than the stored one is a size mismatch.
  const struct {
    const char* name;
    Bytes file;
    int expected;
  } cases[] = {
      {"zlib stream cut short", Bytes(good.begin(), good.end() - 3), kLoadUnreadable},
      {"not a zlib stream", payload, kLoadUnreadable},
      {"payload one byte longer than stored", CompressContainer(oneMore), kLoadSizeMismatch},
      {"payload one byte shorter than stored", CompressContainer(oneLess), kLoadSizeMismatch},
      {"payload shorter than its header", CompressContainer(shortHeader), kLoadSizeMismatch},
      {"empty payload", CompressContainer(Bytes{}), kLoadSizeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading the good file first fills the tables in each pass, so finding them empty afterwards
    // is the work of the failed load.
    ASSERT_EQ(LoadIndexFile(good), kLoadOk);
    const auto keysBefore = tables_.searchKeys.size();
    EXPECT_EQ(LoadIndexFile(c.file), c.expected);
    EXPECT_TRUE(tables_.deviceTypes.empty());
    EXPECT_TRUE(tables_.brands.empty());
    EXPECT_TRUE(tables_.models.empty());
    EXPECT_EQ(tables_.searchKeys.size(), keysBefore) << "a failed load keeps the old keys";
  }
  EXPECT_EQ(LoadRemoteIndex(dir_ / "absent.db", tables_, ""), kLoadUnreadable);
}

TEST_F(RemoteIndexTest, CountsBeyondThePayloadCostNothing) {
  // Header: T = 2^31, B = M = 0xFFFFFFFF, followed by one whole device type
  // and five bytes of a second one.
  Bytes payload(20, 0);
  StoreLe32(&payload[4], 0x80000000u);
  StoreLe32(&payload[8], 0xFFFFFFFFu);
  StoreLe32(&payload[12], 0xFFFFFFFFu);
  // A device type takes 9 bytes, a length and 8 characters. The second record has 5 of them: its
  // length 3 gives SAT, the X lies beyond that length, and chars[4] is the first filled-in zero.
  const Bytes tail = {2, 'T', 'V', 0, 0, 0, 0, 0, 0, 3, 'S', 'A', 'T', 'X'};
  payload.insert(payload.end(), tail.begin(), tail.end());
  // The stored size is the true 34 bytes, so the size check passes and the counts alone are wrong.
  StoreLe32(&payload[16], static_cast<std::uint32_t>(payload.size()));

  // The load succeeds because records are taken only as far as bytes remain. Room reserved by the
  // stated count would mean 2^31 device types.
  ASSERT_EQ(LoadRemoteIndexPayload(payload, tables_, ""), kLoadOk);
  ASSERT_EQ(tables_.deviceTypes.size(), 2u);
  EXPECT_EQ(DeviceTypeName(tables_, 0), "TV");
  EXPECT_EQ(DeviceTypeName(tables_, 1), "SAT") << "cut record keeps its bytes, the rest zero";
  EXPECT_EQ(tables_.deviceTypes[1].name.chars[4], '\0');
  EXPECT_TRUE(tables_.brands.empty());
  EXPECT_TRUE(tables_.models.empty());
  EXPECT_TRUE(tables_.searchKeys.empty());

  // Models that start inside the payload are kept even when later ones are
  // missing; a hostile name length reads as the field's 48 characters.
  Bytes models(20, 0);
  // The other counts stay 0, so the models begin directly after the header.
  StoreLe32(&models[12], 1000);
  ModelRec rec;
  rec.name.Assign("X");
  rec.name.length = 255;
  rec.SetCodeNumber(9);
  // The record's memory is copied as it is, which needs ModelRec to have exactly the layout of the
  // file.
  const auto* p = reinterpret_cast<const std::uint8_t*>(&rec);
  models.insert(models.end(), p, p + sizeof rec);
  models.push_back(7);  // first byte of a second model
  StoreLe32(&models[16], static_cast<std::uint32_t>(models.size()));
  ASSERT_EQ(LoadRemoteIndexPayload(models, tables_, ""), kLoadOk);
  ASSERT_EQ(tables_.models.size(), 2u);
  EXPECT_EQ(tables_.models[0].Name().size(), 48u);
  EXPECT_EQ(tables_.models[0].CodeNumber(), 9);
  // The one byte present is the low byte of the brand index, and the zeros filled in after it make
  // the value 7.
  EXPECT_EQ(tables_.models[1].BrandIndex(), 7u);
  EXPECT_EQ(tables_.searchKeys.size(), 2u);
}

TEST_F(RemoteIndexTest, CatalogueRoundTripAndSizeCheck) {
  const BuildResult file = BuildCatalogueFile(SmallCatalogue());
  ASSERT_TRUE(file.ok()) << file.message;
  ASSERT_EQ(LoadCatalogueFile(file.bytes), kLoadOk);
  ASSERT_EQ(tables_.codeListNames.size(), 2u);
  EXPECT_EQ(tables_.codeListNames[1].Name(), std::string(20, 'L'));
  ASSERT_EQ(tables_.crossRefs.size(), 3u);
  EXPECT_EQ(tables_.crossRefs[1].codeList, 1);
  EXPECT_EQ(tables_.crossRefs[1].CodeNumber(), 100);
  EXPECT_EQ(tables_.crossRefs[1].ListedCode(), 4000);

  // The catalogue is not compressed, so a byte can be added to the file itself; the stored size
  // then no longer matches.
  Bytes appended = file.bytes;
  appended.push_back(0);
  EXPECT_EQ(LoadCatalogueFile(appended), kLoadSizeMismatch);
  EXPECT_TRUE(tables_.codeListNames.empty());
  EXPECT_TRUE(tables_.crossRefs.empty());
  // 13 bytes are one short of the catalogue header, and that counts as a size mismatch, whereas an
  // absent file is unreadable.
  EXPECT_EQ(LoadCatalogueFile(Bytes(file.bytes.begin(), file.bytes.begin() + 13)),
            kLoadSizeMismatch);
  EXPECT_EQ(LoadCatalogue(dir_ / "absent.dat", tables_), kLoadUnreadable);

  // Hostile counts: N = 0xFFFFFFFF and E = 65535 over a 14 + 21 byte file.
  Bytes hostile(14, 0);
  StoreLe32(&hostile[4], 0xFFFFFFFFu);
  StoreLe16(&hostile[8], 0xFFFF);
  // One code-list name takes 21 bytes, a length and 20 characters, so exactly one record fits and
  // nothing is left for cross references.
  hostile.insert(hostile.end(), 21, 'n');
  StoreLe32(&hostile[10], static_cast<std::uint32_t>(hostile.size()));
  ASSERT_EQ(LoadCatalogueFile(hostile), kLoadOk);
  EXPECT_EQ(tables_.codeListNames.size(), 1u);
  EXPECT_TRUE(tables_.crossRefs.empty());
}

TEST(SearchKeysTest, KeysFollowTheIgnoredCharacters) {
  // In the fifth case the name becomes ABC, 0xE9, X before it is compared. The ignored a does not
  // match A, which stays, while 0xE9 has no case change, matches and is dropped, giving ABCX.
  const struct {
    std::string name;
    std::string ignored;
    std::string key;
  } cases[] = {
      {"AB-12.C", " -.", "AB12C"},
      {"AB-12.C", "", "AB-12.C"},
      {"kdl 40-s", " -", "KDL40S"},
      {std::string(48, 'z'), "", std::string(48, 'Z')},
      {std::string(48, 'z'), " -.", std::string(48, 'Z')},
      // Only a-z change case, and only the upper-cased name is compared.
      {"abc\xE9x", "a\xE9", "ABCX"},
      {"a-b-c", "-", "ABC"},
      {"---", "-", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.ignored);
    TMDFYFile tables;
    // Keys depend on the models alone, so a table with one name set by hand is enough.
    tables.models.resize(1);
    tables.models[0].name.Assign(c.name);
    BuildSearchKeys(c.ignored, tables);
    ASSERT_EQ(tables.searchKeys.size(), 1u);
    EXPECT_EQ(tables.searchKeys[0].Key(), c.key);
  }
}

TEST(SearchKeysTest, KeysStopAt48EvenWhenCharactersAreSkipped) {
  TMDFYFile tables;
  tables.models.resize(3);
  tables.models[0].name.Assign(std::string(48, '-'));
  // The 48 characters include one dash, so the key has 47. The character after the field must not
  // be pulled in to fill the gap.
  tables.models[1].name.Assign("x-" + std::string(46, 'y'));
  tables.models[2].name.length = 200;  // hostile length: read as 48 zero bytes
  // Ten old keys are set up to show that rebuilding cuts the table to one key per model.
  tables.searchKeys.resize(10);
  BuildSearchKeys("-", tables);
  ASSERT_EQ(tables.searchKeys.size(), 3u);
  EXPECT_EQ(tables.searchKeys[0].Key(), "");
  EXPECT_EQ(tables.searchKeys[1].Key(), "X" + std::string(46, 'Y'));
  // A zero byte is not among the ignored characters, so all 48 are kept as part of the key.
  EXPECT_EQ(tables.searchKeys[2].Key(), std::string(48, '\0'));
}

TEST(TableNamesTest, OutOfRangeIndexesGiveEmptyText) {
  TMDFYFile tables;
  tables.deviceTypes.resize(2);
  tables.deviceTypes[1].name.Assign("SAT");
  tables.brands.resize(1);
  tables.brands[0].name.Assign("Sonix");
  EXPECT_EQ(DeviceTypeName(tables, 1), "SAT");
  EXPECT_EQ(BrandName(tables, 0), "Sonix");
  // Indexes are signed and may exceed 32 bits, so negative ones must be turned away before they
  // serve as a table position.
  for (const long long index : {-1LL, -5000000000LL}) {
    EXPECT_EQ(DeviceTypeName(tables, index), "");
    EXPECT_EQ(BrandName(tables, index), "");
  }
  // An index equal to the table size is the first one past the end.
  EXPECT_EQ(DeviceTypeName(tables, 2), "");
  EXPECT_EQ(BrandName(tables, 1), "");
}

TEST(WritersTest, RefuseWhatTheFormatsCannotHold) {
  // Makes one change to a source that is valid otherwise, so a refusal can only come from the rule
  // named in the case.
  const auto index = [](auto change) {
    RemoteIndexSource s = SmallIndex();
    change(s);
    return BuildRemoteIndexPayload(s);
  };
  const auto catalogue = [](auto change) {
    CatalogueSource s = SmallCatalogue();
    change(s);
    return BuildCatalogueFile(s);
  };
  // The limits follow from the fixture: three brands and two types make 3 and 2 the first unknown
  // indexes. The run of Panaxa starts at model 2, so 3 lies inside it, and with five models 5 is
  // past the end.
  const struct {
    const char* name;
    BuildResult result;
  } cases[] = {
      {"type name of 9", index([](auto& s) { s.deviceTypes[0] = "123456789"; })},
      {"brand name of 29", index([](auto& s) { s.brands[0].name = std::string(29, 'b'); })},
      {"model name of 49", index([](auto& s) { s.models[0].name = std::string(49, 'm'); })},
      {"unknown brand", index([](auto& s) { s.models[4].brand = 3; })},
      {"unknown type", index([](auto& s) { s.models[4].deviceType = 2; })},
      {"first model inside a run", index([](auto& s) { s.brands[1].firstModel = 3; })},
      {"first model past the end", index([](auto& s) { s.brands[1].firstModel = 5; })},
      {"second run of a brand", index([](auto& s) {
         // Models 0 and 1 are already the run of Sonix. Another one after those of Panaxa would
         // open a second run, which a single first-model position cannot describe.
         s.models.push_back({0, "late", 0, 1});
       })},
      {"code-list name of 21",
       catalogue([](auto& s) { s.codeListNames[0] = std::string(21, 'c'); })},
      {"unknown code list", catalogue([](auto& s) { s.crossRefs[0].codeList = 2; })},
      {"entries of a code apart", catalogue([](auto& s) {
         // The codes stand as 100, 100, 101, so a further 100 at the end is cut off from its
         // group.
         s.crossRefs.push_back({0, 100, 1});
       })},
      {"65536 entries",
       catalogue([](auto& s) { s.crossRefs.assign(65536, CatalogueSource::CrossRef{}); })},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.result.ok()) << c.name;
    // A refused build must not hand out a partial file along with its error.
    EXPECT_TRUE(c.result.bytes.empty()) << c.name;
  }
  // 65535 is the most the 16-bit entry count can hold. The entries are identical, so they also
  // satisfy the rule that entries of one code stay together.
  EXPECT_TRUE(
      catalogue([](auto& s) { s.crossRefs.assign(65535, CatalogueSource::CrossRef{}); }).ok());
}

}  // namespace
}  // namespace rct::catalogue
