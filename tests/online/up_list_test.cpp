// The server's list "up.txt" and what the data update and the automatic
// check make of it.

#include "online/up_list.h"

#include <gtest/gtest.h>

#include <map>

namespace rct::online {
namespace {

// Installed dates as [updateinfo] would hold them.
InstalledDate Dates(std::map<std::string, std::string, std::less<>> dates) {
  // The lookup takes the map over by move, so it stays usable after Dates returns. A name the map
  // lacks gives an empty text, so with Dates({}) any entry that has a date counts as changed. The
  // transparent std::less<> is what lets find take a string_view without building a string first.
  return [dates = std::move(dates)](std::string_view name) {
    const auto it = dates.find(name);
    return it == dates.end() ? std::string() : it->second;
  };
}

// Keeps the order of the plan, so comparisons with it also check that entries come in the order of
// the list.
std::vector<std::string> Names(const std::vector<UpdateEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.fileName);
  return names;
}

TEST(IsSafeFileName, AcceptsOnlyBareNames) {
  // The cases cover path separators of both systems, the drive form "C:x", leading dots, blanks
  // and bytes outside ASCII. A dot within the name is fine; it is the leading one that is refused.
  const struct {
    std::string_view name;
    bool safe;
  } cases[] = {
      {"sys02.lib", true},
      {"keysData.rif", true},
      {"message_2.txt", true},
      {"a-b_c.D9", true},
      {".hidden", false},  // hidden, and the form of the program's temporary files
      {".sys02.lib.77.1.tmp", false},
      {"", false},
      {".", false},
      {"..", false},
      {"../../.bashrc", false},
      {"..rc", false},
      {"a/b", false},
      {"a\\b", false},
      {"/etc/passwd", false},
      {"C:x", false},
      {"name with space", false},
      {"tab\tname", false},
      {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
  // The longest accepted name has 254 characters.
  EXPECT_TRUE(IsSafeFileName(std::string(254, 'a')));
  EXPECT_FALSE(IsSafeFileName(std::string(255, 'a')));
}

TEST(UpList, ReadsNameValueLinesLikeAStringList) {
  // The text mixes the three line ends, CR LF, LF alone and CR alone, and repeats "remoteCount" in
  // another case to show which of the two lines wins.
  const UpList list = UpList::Parse(
      "RemoteCount=12 \r\nsoftid=16\nfilecount=1\rfilename0=a=b\r\nno equals sign\r\n"
      "remotecount=99\r\n softid=17\r\n");
  EXPECT_EQ(list.Value("remoteCount"), "12 ");  // names ignore case; values keep their blanks
  EXPECT_EQ(list.Value("softid"), "16");        // " softid" is another name; first line counts
  EXPECT_EQ(list.Value("filecount"), "1");      // a lone CR ends a line
  EXPECT_EQ(list.Value("filename0"), "a=b");    // the value runs from the first '='
  EXPECT_FALSE(list.Has("filedate0"));
  // An absent name reads as an empty text rather than as a failure.
  EXPECT_EQ(list.Value("filedate0"), "");
  EXPECT_FALSE(list.Blank());
  // Spaces and tabs alone still make a blank list.
  EXPECT_TRUE(UpList::Parse(" \r\n\t\r\n").Blank());
}

TEST(PlanDataUpdate, DownloadsOnlyFilesWhoseDateDiffersAsText) {
  // The entries cover the same date, a later date, and "2024-05-01a", which is no calendar date at
  // all and is still compared.
  const UpList list = UpList::Parse(
      "remoteCount=1234\r\nsoftid=16\r\nfilecount=3\r\n"
      "filename0=sys02.lib\r\nfiledate0=2024-05-01\r\n"
      "filename1=keysData.rif\r\nfiledate1=2024-06-01\r\n"
      "filename2=remote.db\r\nfiledate2=2024-05-01a\r\n");
  const UpdatePlan plan = PlanDataUpdate(list, Dates({{"sys02.lib", "2024-05-01"},
                                                      {"keysData.rif", "2024-05-01"},
                                                      {"remote.db", "2024-05-01A"}}));
  EXPECT_EQ(plan.kind, UpdatePlanKind::kDataFiles);
  EXPECT_EQ(plan.remoteCount, "1234");
  // A date that differs only in letter case is a different date.
  EXPECT_EQ(Names(plan.entries), (std::vector<std::string>{"keysData.rif", "remote.db"}));
  // The entry carries the date from the server's list, not the installed "2024-05-01".
  EXPECT_EQ(plan.entries[0].date, "2024-06-01");
}

TEST(PlanDataUpdate, ListKinds) {
  // The order of the checks shows here. A missing or blank "remoteCount" ends the matter even when
  // a file is listed, then "softid" must be exactly "16" ("16 " with its blank is not), and only
  // then does "filecount" matter. There a word is an error, while -3 is a number and simply yields
  // no entries.
  const struct {
    std::string_view text;
    UpdatePlanKind kind;
    std::vector<std::string> names;
  } cases[] = {
      {"softid=16\r\nfilecount=1\r\nfilename0=a\r\nfiledate0=1\r\n",
       UpdatePlanKind::kNoInformation,
       {}},
      {"remoteCount= \r\nsoftid=16\r\n", UpdatePlanKind::kNoInformation, {}},
      // Without "softid" the data update fetches the installer.
      {"remoteCount=5\r\nfilecount=0\r\n",
       UpdatePlanKind::kProgramUpdate,
       {"setup.exe", "setup.exe.sig"}},
      {"remoteCount=5\r\nsoftid=16 \r\n",
       UpdatePlanKind::kProgramUpdate,
       {"setup.exe", "setup.exe.sig"}},
      {"remoteCount=5\r\nsoftid=16\r\nfilecount=two\r\n", UpdatePlanKind::kBadFileCount, {}},
      {"remoteCount=5\r\nsoftid=16\r\nfilecount=-3\r\n", UpdatePlanKind::kDataFiles, {}},
  };
  for (const auto& c : cases) {
    // Nothing is recorded as installed, so an empty result comes from the kind of list and not
    // from dates that happen to match.
    const UpdatePlan plan = PlanDataUpdate(UpList::Parse(c.text), Dates({}));
    EXPECT_EQ(plan.kind, c.kind) << c.text;
    EXPECT_EQ(Names(plan.entries), c.names) << c.text;
  }
}

TEST(PlanDataUpdate, SkipsEntriesWhoseNameIsNotBare) {
  // Index 2 has a date but no name. It must neither end the walk nor be reported, since index 3 is
  // still planned and skippedNames has no empty text in it.
  const UpList list = UpList::Parse(
      "remoteCount=5\r\nsoftid=16\r\nfilecount=5\r\n"
      "filename0=../../.bashrc\r\nfiledate0=x\r\n"
      "filename1=Data/sys02.lib\r\nfiledate1=x\r\n"
      "filedate2=x\r\n"
      "filename3=remote.db\r\nfiledate3=x\r\n"
      "filename4=mydatabase.DAT\r\nfiledate4=x\r\n");  // the user's own database
  const UpdatePlan plan = PlanDataUpdate(list, Dates({}));
  EXPECT_EQ(Names(plan.entries), std::vector<std::string>{"remote.db"});
  // Refused names are reported in list order. The last one is refused although it contains no
  // path.
  EXPECT_EQ(plan.skippedNames,
            (std::vector<std::string>{"../../.bashrc", "Data/sys02.lib", "mydatabase.DAT"}));
}

TEST(PlanDataUpdate, AHugeFileCountCostsNoMoreThanTheLinesItHas) {
  // The count is the largest 32-bit integer while only index 0 has lines. Looking up each index in
  // turn would take over two billion steps, so the test would appear to hang.
  const UpList list = UpList::Parse(
      "remoteCount=5\r\nsoftid=16\r\nfilecount=2147483647\r\nfilename0=a.bin\r\nfiledate0=1\r\n");
  EXPECT_EQ(Names(PlanDataUpdate(list, Dates({})).entries), std::vector<std::string>{"a.bin"});
  // The automatic check has to cope with the same count.
  EXPECT_TRUE(EvaluateUpdateCheck(list, Dates({})).updateAvailable);
}

TEST(EvaluateUpdateCheck, OffersOnlyWhatTheServerReallyHas) {
  // Shared by several cases below, which differ from each other in the lines put before it.
  const std::string files =
      "filecount=2\r\nfilename0=sys02.lib\r\nfiledate0=d1\r\nfilename1=remote.db\r\nfiledate1="
      "d2\r\n";
  // Both dates match the shared list, so an offer in the table can only come from "softid".
  const auto installed = Dates({{"sys02.lib", "d1"}, {"remote.db", "d2"}});
  const struct {
    std::string text;
    bool offer;
    std::string remoteCount;
  } cases[] = {
      {"remoteCount=77\r\nsoftid=16\r\n" + files, false, "77"},
      // An entry the data update would refuse is no reason for an offer.
      {"remoteCount=77\r\nsoftid=16\r\nfilecount=1\r\nfilename0=../x\r\nfiledate0=new\r\n", false,
       "77"},
      {"remoteCount=77\r\nsoftid=17\r\n" + files, true, "77"},
      // Unlike the data update, a missing or empty "softid" offers nothing.
      {"remoteCount=77\r\n" + files, false, ""},
      {"remoteCount=77\r\nsoftid=\r\n" + files, false, ""},
      {"remoteCount=77\r\nsoftid=16\r\nfilecount=x\r\n", false, "77"},
      {"  \r\n", false, ""},
  };
  for (const auto& c : cases) {
    // The verdict also hands back the remote count, which is empty when "softid" is missing or
    // empty even though the list says 77.
    const CheckVerdict verdict = EvaluateUpdateCheck(UpList::Parse(c.text), installed);
    EXPECT_EQ(verdict.updateAvailable, c.offer) << c.text;
    EXPECT_EQ(verdict.remoteCount, c.remoteCount) << c.text;
  }
  // Here "softid" is 16 and one date matches, so the offer rests on "d2" against "D2" alone:
  // letter case counts, as it does in PlanDataUpdate.
  const CheckVerdict changed =
      EvaluateUpdateCheck(UpList::Parse("remoteCount=78\r\nsoftid=16\r\n" + files),
                          Dates({{"sys02.lib", "d1"}, {"remote.db", "D2"}}));
  EXPECT_TRUE(changed.updateAvailable);
  EXPECT_EQ(changed.remoteCount, "78");
}

TEST(WriteUpList, ReadsBackAsWritten) {
  // Only the count and the files are set. The plan below is still kDataFiles, so the written list
  // must also hold a "softid" of 16; without one it would be kProgramUpdate.
  UpListSource source;
  source.remoteCount = "3";
  source.files = {{"sys02.lib", "2024-05-01 10:00:00"}, {"remote.db", "r2"}};
  const UpList list = UpList::Parse(WriteUpList(source));
  // "remote.db" is recorded with the date that was written and drops out, which leaves "sys02.lib"
  // alone.
  const UpdatePlan plan = PlanDataUpdate(list, Dates({{"remote.db", "r2"}}));
  EXPECT_EQ(plan.kind, UpdatePlanKind::kDataFiles);
  EXPECT_EQ(plan.remoteCount, "3");
  ASSERT_EQ(Names(plan.entries), std::vector<std::string>{"sys02.lib"});
  // The blank inside the date survives the round trip.
  EXPECT_EQ(plan.entries[0].date, "2024-05-01 10:00:00");
}

}  // namespace
}  // namespace rct::online
