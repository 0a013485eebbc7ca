/*
 * Runs the importer over a small folder tree in its two steps: Scan reads files and proposes
 * candidates without writing, and Commit stores the candidates the caller passes back, perhaps
 * edited. The tests follow the names of a candidate from file lines, folders or the caller into
 * the saved database, then reload that database to compare. Files already stored are recognised by
 * a later scan, so the order of scans and commits within a test matters. Cancelled, failed and
 * refused runs are checked by comparing the database file's bytes before and after.
 */
#include "editor/importer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

#include "app/text_codec.h"
#include "device/key_layout.h"
#include "editor_fixture.h"
#include "userdata/my_database.h"

namespace rct::editor {
namespace {

using ::rct::test::ReadFile;
using ::rct::test::TempDir;
using ::rct::test::WriteFile;
using test::EditorTest;

// One signal block without the file header, so it can be placed after one. The bytes give address
// 4 and command 8.
constexpr char kParsedPower[] =
    "#\nname: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 00\ncommand: 08 00 00 00\n";

// The scanned tree lies in its own temporary folder, while the database belongs to the application
// folder of the base class. Importing therefore never adds a file to the tree being scanned.
class ImporterTest : public EditorTest {
 protected:
  // A raw NEC1 signal as an .ir "data:" line (microseconds).
  std::string RawNecLine() {
    std::string line = "data:";
    // The second value is not the complement of the first (0x20 would need 0xDF), so
    // identification must recover it from the signal. Signs are dropped and tenths of a
    // microsecond become whole ones: -5640 is written as 564.
    for (const std::int32_t d : LearnedSignalOf("PID0001", {0x20, 0x21, 0x40})) {
      line += " " + std::to_string((d < 0 ? -d : d) / 10);
    }
    return line + "\n";
  }

  // A folder with one good .ir file, a copy of it, a damaged .ir file, a
  // text file that is no IR file, an own-format file and a stray README.
  void MakeFolder() {
    // Two signals of different kinds, one given by its parameters and one as timings that must be
    // identified first.
    const std::string good = std::string("Filetype: IR signals file\nVersion: 1\n") + kParsedPower +
                             "#\nname: Mute\ntype: raw\nfrequency: 38000\nduty_cycle: 0.33\n" +
                             RawNecLine();
    WriteFile(folder_ / "TVs" / "LG" / "LG_42LB.ir", good);
    // The same bytes under a name that sorts after LG_42LB.ir, so this one is the duplicate and
    // the other the candidate.
    WriteFile(folder_ / "TVs" / "LG" / "zz copy.ir", good);
    // The address has two bytes where the good file has four, and the command is missing.
    WriteFile(folder_ / "TVs" / "Acme" / "broken.ir",
              "Filetype: IR signals file\nVersion: 1\n#\nname: Power\ntype: parsed\n"
              "protocol: NEC\naddress: 04 00\n");
    WriteFile(folder_ / "TVs" / "Acme" / "notes.txt", "shopping list\r\nmilk=2\r\n");
    // This format carries its own device, brand and model, so the folder name "Other" must not
    // appear in the result.
    WriteFile(
        folder_ / "Other" / "acme.txt",
        "FileFormat=VTXTOOL\r\nRemote control descripe=:  \r\n  Device=VCR\r\n"
        "  Brand=Acme\r\n  Model=V-100\r\n\r\nButton's counts=1\r\n0,Power=0001 20 21 40\r\n");
    WriteFile(folder_ / "README.md", "# my remotes\n");
  }

  std::filesystem::path Database() { return Context().Paths().Resolve(userdata::kMyDatabaseFile); }

  TempDir folder_;
};

std::vector<std::string> SkippedNames(const std::vector<ImportSkip>& skipped) {
  std::vector<std::string> names;
  for (const auto& s : skipped) names.push_back(s.file.filename().string());
  // Sorted, so that the comparison does not depend on the order in which files were refused.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ImporterTest, ScanProposesGoodFilesAndReportsTheRestThenCommitWritesThem) {
  MakeFolder();
  IrImporter importer(Context());
  ASSERT_TRUE(importer.TemplateLoaded());
  std::size_t calls = 0;
  // Progress comes once for each possible IR file, after counting them: done runs from 1 to 5 and
  // total stays 5. Refused files count as well; README.md does not.
  const ImportScan scan = importer.Scan(folder_.path(), {}, [&](const ImportProgress& p) {
    ++calls;
    EXPECT_EQ(p.total, 5u);
    EXPECT_EQ(p.done, calls);
  });
  ASSERT_EQ(scan.status, ImportScanStatus::kScanned);
  EXPECT_EQ(calls, 5u);
  EXPECT_EQ(scan.otherFiles, 1u);  // README.md
  EXPECT_EQ(SkippedNames(scan.skipped),
            (std::vector<std::string>{"broken.ir", "notes.txt", "zz copy.ir"}));
  for (const auto& s : scan.skipped) {
    if (s.file.filename() == "zz copy.ir") {
      EXPECT_NE(s.reason.find("duplicate"), std::string::npos);
    }
  }

  ASSERT_EQ(scan.candidates.size(), 2u);  // path order: Other/ before TVs/
  const ImportCandidate& own = scan.candidates[0];
  EXPECT_EQ(own.deviceType, "VCR");  // from the file's lines
  EXPECT_EQ(own.brand, "Acme");
  EXPECT_EQ(own.model, "V-100");
  EXPECT_EQ(own.codedKeys, 1);
  const ImportCandidate& lg = scan.candidates[1];
  EXPECT_EQ(lg.deviceType, "TVs");  // from the folders
  EXPECT_EQ(lg.brand, "LG");
  EXPECT_EQ(lg.model, "42LB");  // the brand in front of the file name is dropped
  EXPECT_EQ(lg.codedKeys, 2);   // the parsed signal and the identified raw one
  EXPECT_EQ(lg.unidentifiedKeys, 0);
  EXPECT_FALSE(std::filesystem::exists(Database()));  // scanning writes nothing

  // The caller edits a name and leaves one candidate out.
  std::vector<ImportCandidate> chosen = scan.candidates;
  // Both candidates are committed, the second under a new model name. The reloaded entry must show
  // this name and not the one derived from the file.
  chosen[1].model = "42LB650";
  const ImportCommit commit = importer.Commit(chosen);
  ASSERT_EQ(commit.status, ImportCommitStatus::kSaved) << commit.Message(Database());
  ASSERT_EQ(commit.added.size(), 2u);
  // Ids are texts and start at 1 in a new database.
  EXPECT_EQ(commit.added[0].id, "1");
  EXPECT_EQ(commit.added[1].id, "2");
  const userdata::TMyDatabase db = userdata::LoadMyDatabase(Database());
  ASSERT_EQ(db.result, userdata::kMyDbLoaded);
  ASSERT_EQ(db.entries.size(), 2u);
  EXPECT_EQ(db.entries[1].model, "42LB650");
  EXPECT_EQ(db.entries[1].deviceType, "TVs");
  EXPECT_EQ(db.entries[1].originFlag, 1);
  // A key without a code has a negative protocol index. The count must match the two coded keys
  // the scan announced.
  const auto coded = std::count_if(db.entries[1].keys.begin(), db.entries[1].keys.end(),
                                   [](const auto& k) { return k.protocolIndex >= 0; });
  EXPECT_EQ(coded, 2);

  // A second run finds only what is already there.
  const ImportScan again = importer.Scan(folder_.path());
  EXPECT_TRUE(again.candidates.empty());
  // The three files refused before plus the two now stored. The renamed remote is recognised too,
  // so the match does not rest on its model name.
  EXPECT_EQ(again.skipped.size(), 5u);
}

TEST_F(ImporterTest, NamesGivenByTheCallerWinAndASingleFileUsesItsFolder) {
  MakeFolder();
  IrImporter importer(Context());
  // With a single file there is no folder tree to take the device type from, so "TVs" is not used.
  const ImportScan one = importer.Scan(folder_ / "TVs" / "LG" / "LG_42LB.ir");
  ASSERT_EQ(one.candidates.size(), 1u);
  EXPECT_EQ(one.candidates[0].brand, "LG");
  EXPECT_EQ(one.candidates[0].deviceType, "");  // only the file's own folder counts

  // The caller's two names replace the VCR and Acme of the file. The model was not given and still
  // comes from the file.
  const ImportScan given = importer.Scan(folder_ / "Other", {"TV", "Zeta"});
  ASSERT_EQ(given.candidates.size(), 1u);
  EXPECT_EQ(given.candidates[0].deviceType, "TV");
  EXPECT_EQ(given.candidates[0].brand, "Zeta");
  EXPECT_EQ(given.candidates[0].model, "V-100");

  EXPECT_EQ(importer.Scan(folder_ / "missing").status, ImportScanStatus::kNotFound);
}

TEST_F(ImporterTest, NamesAreStoredInTheCodePageAndCutBetweenCharacters) {
  MakeFolder();
  // The constructor that accepts a code page also wants the library and the layout, so the test
  // loads its own. The library is moved into the importer and must not be used here afterwards.
  protocol::TMyClientGsList library;
  ASSERT_EQ(protocol::LoadProtocolLibrary(Context().Paths().Resolve("data\\sys02.lib"), library),
            protocol::kLibraryLoaded);
  device::TCurrCodeInfo layout;
  ASSERT_EQ(device::LoadKeyLayout(layout, Context().Paths().Resolve("data")),
            device::KeyLayoutLoad::kLoaded);
  IrImporter importer(std::move(library), layout, Database(), "CP936");
  std::vector<ImportCandidate> chosen = importer.Scan(folder_ / "Other").candidates;
  ASSERT_EQ(chosen.size(), 1u);
  // The field has room for "A" and seven characters, 1 + 7 x 2 = 15 bytes. The eighth would need
  // bytes 16 and 17.
  chosen[0].deviceType = "A电视机电视机电视机";  // 1 + 9 x 2 bytes in CP936
  chosen[0].brand = "遥控器";
  ASSERT_EQ(importer.Commit(chosen).status, ImportCommitStatus::kSaved);
  const userdata::TMyDatabase db = userdata::LoadMyDatabase(Database());
  ASSERT_EQ(db.entries.size(), 1u);
  // 16 bytes would split the eighth character: it is left out whole.
  EXPECT_EQ(db.entries[0].deviceType.View(), app::text::ToAnsi("A电视机电视机电", "CP936"));
  // Three characters take six bytes and are kept whole.
  EXPECT_EQ(db.entries[0].brand.View(), app::text::ToAnsi("遥控器", "CP936"));
}

TEST_F(ImporterTest, CancelOrAFailedWriteLeavesTheDatabaseAsItWas) {
  MakeFolder();
  IrImporter importer(Context());
  // One entry is there already.
  ASSERT_EQ(importer.Commit(importer.Scan(folder_ / "Other").candidates).status,
            ImportCommitStatus::kSaved);
  // The exact bytes are kept, so that a rewrite with changed content would show as well as a lost
  // entry.
  const std::string before = ReadFile(Database());

  std::stop_source stop;
  const ImportScan cancelled = importer.Scan(
      folder_.path(), {},
      [&](const ImportProgress& p) {
        // The stop is requested from within the progress call, after the second of five files, so
        // the scan is interrupted midway.
        if (p.done == 2) stop.request_stop();
      },
      stop.get_token());
  EXPECT_EQ(cancelled.status, ImportScanStatus::kCancelled);

  const ImportScan scan = importer.Scan(folder_.path());
  ASSERT_EQ(scan.candidates.size(), 1u);
  // The token is still in the stopped state, so Commit has to notice it before anything is
  // written.
  EXPECT_EQ(importer.Commit(scan.candidates, stop.get_token()).status,
            ImportCommitStatus::kCancelled);
  EXPECT_EQ(ReadFile(Database()), before);

  userdata::WriteOptions failing;
  // The replacement writer reports a full disk without touching the file. An empty token is passed
  // with it, as the stopped one would end the commit before the write.
  failing.writer = [](const std::filesystem::path&, std::span<const std::uint8_t>) {
    return std::make_error_code(std::errc::no_space_on_device);
  };
  const ImportCommit full = importer.Commit(scan.candidates, {}, failing);
  EXPECT_EQ(full.status, ImportCommitStatus::kWriteFailed);
  EXPECT_TRUE(full.added.empty());
  EXPECT_EQ(ReadFile(Database()), before);

  // A damaged database is never written over.
  WriteFile(Database(), "not a database");
  EXPECT_EQ(importer.Scan(folder_.path()).status, ImportScanStatus::kDamagedDatabase);
  // The candidates come from the earlier scan, when the database was still readable, so Commit
  // must find the damage by itself.
  EXPECT_EQ(importer.Commit(scan.candidates).status, ImportCommitStatus::kDamagedDatabase);
  EXPECT_EQ(ReadFile(Database()), "not a database");
}

}  // namespace
}  // namespace rct::editor
