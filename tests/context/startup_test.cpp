// Start-up over a real application folder: the data files are made by the
// writers of each format, then damaged one at a time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/container.h"
#include "catalogue/key_data.h"
#include "catalogue/remote_index.h"
#include "context/app_context.h"
#include "protocol/definition.h"
#include "protocol/library.h"
#include "support/temp_dir.h"

namespace rct::context {
namespace {

using test::TempDir;
using test::WriteFile;

// Each Start in these tests uses these options, so starting a context neither takes the instance
// guard nor writes the registry note on the machine that runs them.
app::StartupOptions ReadOnly() {
  app::StartupOptions options;
  options.takeInstanceGuard = false;
  options.writeRegistryNote = false;
  return options;
}

// The iterator pair carries the length, so zero bytes inside the binary data are kept; going
// through a C string would cut the content at the first one.
std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A small but complete application folder: the test protocols, two code numbers,
// two types, a brand with an alternative name, three models, one code list.
void WriteDataSet(const TempDir& home) {
  std::filesystem::create_directories(home / "data");
  // A failed ASSERT in this helper returns from the helper only. The calling test goes on with a
  // half-written folder, so look at the first failure reported, not at the start-up errors that
  // follow it.
  auto protocols = protocol::ReadDefinitionFolder(RCT_TEST_DATA_DIR "/protocols");
  ASSERT_TRUE(protocols.ok());
  ASSERT_EQ(protocol::WriteProtocolLibrary(home / "data/sys02.lib", protocols.protocols,
                                           protocol::kCompiledLibraryTitle)
                .message,
            "");

  catalogue::KeyDataSource keys;
  for (std::uint32_t code : {12u, 345u}) {
    catalogue::KeyDataRecord record{};
    record.protocolName.Assign("PID0045");
    record.keyNumber = 9;
    keys.items.push_back({code, {record}});
  }
  auto keyFile = catalogue::BuildKeyDataFile(keys);
  ASSERT_TRUE(keyFile.ok()) << keyFile.message;
  WriteFile(home / "data/keysData.rif", AsText(keyFile.bytes));

  catalogue::RemoteIndexSource index;
  index.deviceTypes = {"TV", "SAT"};
  // The number after a brand name is the index of its first model. Both Acme names point at model
  // 0, but no model carries brand index 1, which is what makes "Acme Corp" an alternative name. A
  // model row holds brand index, name, device type index and code number: "Z1" is brand 2 (Zeta),
  // type 0 (TV), code 12.
  index.brands = {{"Acme", 0}, {"Acme Corp", 0}, {"Zeta", 2}};
  index.models = {{0, "KDL 40-S", 0, 12}, {0, "RC-1", 1, 345}, {2, "Z1", 0, 12}};
  auto indexFile = catalogue::BuildRemoteIndexFile(index);
  ASSERT_TRUE(indexFile.ok()) << indexFile.message;
  WriteFile(home / "data/remote.db", AsText(indexFile.bytes));

  catalogue::CatalogueSource cat;
  cat.codeListNames = {"NEC device"};
  // List index 0 and code number 12 both exist in the tables written above; keep them in step when
  // the data set changes.
  cat.crossRefs = {{0, 12, 4}};
  auto catFile = catalogue::BuildCatalogueFile(cat);
  ASSERT_TRUE(catFile.ok()) << catFile.message;
  WriteFile(home / "data/Catalogue.dat", AsText(catFile.bytes));
}

TEST(StartupWithRealFiles, LoadsEveryTable) {
  TempDir home;
  WriteDataSet(home);
  AppContext context{app::AppPaths(home.path())};
  auto result = context.Start(ReadOnly());
  ASSERT_TRUE(result.ok) << result.text;
  EXPECT_EQ(context.Library().size(),
            protocol::ReadDefinitionFolder(RCT_TEST_DATA_DIR "/protocols").protocols.size());
  EXPECT_GE(protocol::FindProtocol(context.Library(), "pid0043"), 0);
  EXPECT_EQ(context.CodeList(), (catalogue::TIRIntegerArr{12, 345}));
  EXPECT_EQ(context.Catalogue().models.size(), 3u);
  EXPECT_EQ(context.Catalogue().crossRefs.size(), 1u);
  // Keys are first built without ignored characters, then rebuilt on request.
  EXPECT_EQ(context.Catalogue().searchKeys[0].Key(), "KDL 40-S");
  // The argument is a set of single characters, not a sequence: the space and the hyphen are both
  // dropped, so "KDL 40-S" becomes "KDL40S".
  context.SetIgnoredCharacters(" -.");
  EXPECT_EQ(context.Catalogue().searchKeys[0].Key(), "KDL40S");

  catalogue::TVNTRmtorKeyDataItems records;
  EXPECT_EQ(context.KeyData().LoadKeyRecords(345, records), catalogue::KeyRecordStatus::kLoaded);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ProtocolName(), "PID0045");
}

TEST(StartupWithRealFiles, FirstDamagedFileNamesItself) {
  struct Case {
    const char* file;
    std::string damage;  // replaces the file's content ("" deletes it)
    const char* expected;
  };
  // For Catalogue.dat the suffix tells a missing file (1) from one whose content is refused (2),
  // while sys02.lib gives the same text for both.
  const std::vector<Case> cases = {
      {"sys02.lib", "", "Error founded:sys02.lib"},
      {"sys02.lib", "not a zlib stream", "Error founded:sys02.lib"},
      {"keysData.rif", "garbage", "Error founded:keysData.rif"},
      {"remote.db", "", "Error founded:remote.db:1"},
      {"Catalogue.dat", "", "Error founded:Catalogue.dat:1"},
      {"Catalogue.dat", std::string(20, '\0'), "Error founded:Catalogue.dat:2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " -> " + c.expected);
    // A fresh folder for each case keeps damage from adding up; otherwise a file broken by an
    // earlier case could be the one reported.
    TempDir home;
    WriteDataSet(home);
    if (c.damage.empty()) {
      std::filesystem::remove(home / (std::string("data/") + c.file));
    } else {
      WriteFile(home / (std::string("data/") + c.file), c.damage);
    }
    AppContext context{app::AppPaths(home.path())};
    auto result = context.Start(ReadOnly());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.caption, "File Error");
  }
}

TEST(StartupWithRealFiles, RemoteIndexSizeMismatchIsCodeTwo) {
  TempDir home;
  WriteDataSet(home);
  catalogue::RemoteIndexSource index;
  index.deviceTypes = {"TV"};
  auto payload = catalogue::BuildRemoteIndexPayload(index);
  ASSERT_TRUE(payload.ok());
  payload.bytes.push_back(0);  // one byte more than the header says
  // The extra byte goes in before compression, so the container still unpacks and the mismatch
  // lies in the payload's size. Appending it to the compressed file would test something else.
  auto file = app::CompressContainer(payload.bytes);
  WriteFile(home / "data/remote.db", AsText(file));
  AppContext context{app::AppPaths(home.path())};
  auto result = context.Start(ReadOnly());
  EXPECT_EQ(result.text, "Error founded:remote.db:2");
}

}  // namespace
}  // namespace rct::context
