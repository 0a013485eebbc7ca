// The data update against the reference server on loopback: what is fetched,
// what is installed, what the window would show.

#include "online/data_update.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/ini_file.h"
#include "online/installer.h"
#include "online_fixture.h"

namespace rct::online {
namespace {

using namespace std::chrono_literals;
using rct::test::ReadFile;
using rct::test::WriteFile;
using test::AppHome;
using test::kDamagedFile;
using test::Publisher;

// Both limits stay well under the 10 s that RunToEnd allows, so a server that does not answer ends
// the update through its own timeout and not through the helper's deadline.
DataUpdateOptions QuickDataUpdate() {
  DataUpdateOptions options;
  options.readTimeoutMs = 2000;
  options.connectTimeoutMs = 2000;
  return options;
}

// Drives an update the way a window would: start it, then wait for events and process them on the
// calling thread until it reports that it has finished. Reaching the limit is not reported here.
// The view is returned as it stands then, and the caller's check of the outcome has to catch it.
DataUpdateView RunToEnd(DataUpdate& update, std::chrono::milliseconds limit = 10s) {
  update.Start();
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!update.Finished() && std::chrono::steady_clock::now() < end) {
    update.WaitForEvents(50ms);
    update.ProcessEvents();
  }
  return update.View();
}

// Each call builds a new DataUpdate, so a second run on the same home knows about the first only
// through what that one left on disk. The view is returned by value and outlives the update.
DataUpdateView RunUpdate(const AppHome& home) {
  DataUpdate update(home.Paths(), QuickDataUpdate());
  return RunToEnd(update);
}

// With writeList off the test hands over the list text itself through Publisher::List. That allows
// lists with missing or malformed lines, or with names that are not plain file names.
updateserver::ServerOptions HandMadeListServer() {
  updateserver::ServerOptions options;
  options.writeList = false;
  return options;
}

// Counts the entries directly in the folder, subfolders included, without descending into them. A
// folder that does not exist makes the iterator throw, which fails the test.
std::size_t FilesIn(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

// Three files cover the three date comparisons: sys02.lib has the listed date, keysData.rif has
// another one, and remote.db has one that differs only in "B" against "b". The last must count as
// changed, so dates are compared as exact text and not as calendar days.
TEST(DataUpdate, FetchesAndInstallsOnlyChangedFilesAndRecordsTheirDates) {
  Publisher publisher;
  publisher.Put("sys02.lib", test::ProtocolLibraryBytes());
  publisher.Put("keysData.rif", test::KeyDataBytes(5));
  publisher.Put("remote.db", test::RemoteIndexBytes(7));
  // The dates under [Files] reach the client through the list up.txt. They are what it compares
  // with the dates in the home's updateinfo section.
  publisher.Put(
      "publish.ini",
      "[Publish]\r\nremoteCount=1234\r\n"
      "[Files]\r\nsys02.lib=2024-05-01\r\nkeysData.rif=2024-06-01\r\nremote.db=2024-05-01b\r\n");
  AppHome home;
  home.PointAt(publisher.Address());
  WriteFile(home.Data("sys02.lib"), "old library");
  WriteFile(home.Data("keysData.rif"), "old keys");
  WriteFile(home.Data("remote.db"), "old index");
  home.Set("updateinfo", "sys02.lib", "2024-05-01");
  home.Set("updateinfo", "keysData.rif", "2024-05-01");
  home.Set("updateinfo", "remote.db", "2024-05-01B");  // differs in letter case only
  // A second name for the old index: an install by rename leaves it alone, a
  // rewrite in place would change it.
  std::filesystem::create_hard_link(home.Data("remote.db"), home / "old-remote.db");

  const DataUpdateView view = RunUpdate(home);

  EXPECT_EQ(view.outcome, DataUpdateOutcome::kInstalled);
  EXPECT_EQ(view.statusMessage, kMsgUpdateDone);
  EXPECT_EQ(view.buttonMessage, kMsgCloseInstalled);
  EXPECT_EQ(view.tipMessage, kMsgRemoteCountTip);
  EXPECT_EQ(view.remoteCount, "1234");
  EXPECT_EQ(view.installed, (std::vector<std::string>{"keysData.rif", "remote.db"}));
  // One request for the list and one for each changed file. The zero for sys02.lib shows that an
  // unchanged file is not downloaded and then dropped, but not requested at all.
  EXPECT_EQ(publisher.Served("up.txt"), 1u);
  EXPECT_EQ(publisher.Served("sys02.lib"), 0u);
  EXPECT_EQ(publisher.Served("keysData.rif"), 1u);
  EXPECT_EQ(publisher.Served("remote.db"), 1u);

  // The published library has other bytes than "old library", yet the file stays: the recorded
  // date decides, not the content.
  EXPECT_EQ(ReadFile(home.Data("sys02.lib")), "old library");
  EXPECT_EQ(ReadFile(home.Data("keysData.rif")), test::KeyDataBytes(5));
  EXPECT_EQ(ReadFile(home.Data("remote.db")), test::RemoteIndexBytes(7));
  EXPECT_EQ(ReadFile(home / "old-remote.db"), "old index");
  EXPECT_EQ(FilesIn(home / "Data"), 3u);  // no temporary file left behind
  EXPECT_EQ(home.Settings().UpdateDate("keysData.rif"), "2024-06-01");
  // The date is stored exactly as the list spells it, with the small "b". Stored in any other
  // spelling, it would differ again on the next run and the file would be fetched once more.
  EXPECT_EQ(home.Settings().UpdateDate("remote.db"), "2024-05-01b");
  EXPECT_EQ(home.Settings().UpdateDate("sys02.lib"), "2024-05-01");

  // Run again: everything is current now.
  const DataUpdateView again = RunUpdate(home);
  EXPECT_EQ(again.outcome, DataUpdateOutcome::kUpToDate);
  // The server counts requests over both runs, so a count that is still 1 means the second run
  // asked for nothing.
  EXPECT_EQ(publisher.Served("remote.db"), 1u);
}

// remote.db is recorded as d1 in each case. The first list repeats d1. The second names d2 but has
// no remoteCount line, and that alone makes it no information. The third also names d2, but its
// unreadable filecount leaves no file to compare.
TEST(DataUpdate, NothingToFetch) {
  const struct {
    std::string list;
    DataUpdateOutcome outcome;
    int status;
  } cases[] = {
      {"remoteCount=10\r\nsoftid=16\r\nfilecount=1\r\nfilename0=remote.db\r\nfiledate0=d1\r\n",
       DataUpdateOutcome::kUpToDate, kMsgUpToDate},
      {"softid=16\r\nfilecount=1\r\nfilename0=remote.db\r\nfiledate0=d2\r\n",
       DataUpdateOutcome::kNoInformation, kMsgNoUpdateInformation},
      // A count that is not a number shows "failed", then "up to date" once the list ends.
      {"remoteCount=10\r\nsoftid=16\r\nfilecount=one\r\nfilename0=remote.db\r\nfiledate0=d2\r\n",
       DataUpdateOutcome::kUpToDate, kMsgUpToDate},
  };
  // A new publisher and home for each case keep the request counts and recorded dates of one case
  // out of the next.
  for (const auto& c : cases) {
    Publisher publisher(HandMadeListServer());
    publisher.List(c.list);
    // The file is really on offer, so a count of zero below comes from the client's decision and
    // not from a file that could not be had.
    publisher.Put("remote.db", test::RemoteIndexBytes());
    AppHome home;
    home.PointAt(publisher.Address());
    home.Set("updateinfo", "remote.db", "d1");
    const DataUpdateView view = RunUpdate(home);
    EXPECT_EQ(view.outcome, c.outcome) << c.list;
    EXPECT_EQ(view.statusMessage, c.status) << c.list;
    EXPECT_EQ(view.buttonMessage, kMsgCloseNothingInstalled) << c.list;
    // Even the first list, which does carry a remoteCount, gives no tip. The test above gets one
    // after an installation.
    EXPECT_EQ(view.tipMessage, 0) << c.list;
    EXPECT_EQ(publisher.Served("remote.db"), 0u) << c.list;
  }
}

// The two addresses fail in different ways. At the unused one the connection is refused, while the
// silent one accepts the connection and sends nothing, so that the read timeout has to end the
// wait. Both must come out as the same outcome.
TEST(DataUpdate, NoListIsUnreachableNeverUpToDate) {
  // Lives outside the loop, so its port stays open while the update is waiting on it.
  test::SilentServer stalled;
  for (const std::string& address : {test::UnusedAddress(), stalled.Address()}) {
    AppHome home;
    home.PointAt(address);
    const DataUpdateView view = RunUpdate(home);
    EXPECT_EQ(view.outcome, DataUpdateOutcome::kUnreachable) << address;
    EXPECT_FALSE(view.listReceived) << address;
    EXPECT_EQ(view.statusMessage, 0) << address;  // the window words it itself
    EXPECT_EQ(view.buttonMessage, kMsgCloseNothingInstalled) << address;
  }
}

TEST(DataUpdate, ALanguageFileCutShortIsRefusedAndNamed) {
  const std::string full =
      ReadFile(std::filesystem::path(RCT_SOURCE_DIR) / "data/lang/Language.ini");
  // Makes sure that the cut at 5000 bytes below really shortens the file. With a smaller file
  // substr would return all of it and the first case would test nothing.
  ASSERT_GT(full.size(), 6000u);
  const struct {
    std::string published;
    bool installed;
  } cases[] = {
      {full.substr(0, 5000), false},             // cut within a section, mid-text
      {full.substr(0, full.size() - 3), false},  // only the last text's end missing
      {full + "\r\n", true},                     // whole (and a blank line more)
  };
  // remote.db is published intact beside the language file, so the outcome is kInstalled in all
  // three cases. Whether the language file was refused shows only in the rejected list.
  for (const auto& c : cases) {
    Publisher publisher;
    publisher.Put("Language.ini", c.published);
    publisher.Put("remote.db", test::RemoteIndexBytes());
    publisher.Put("publish.ini",
                  "[Publish]\r\nremoteCount=3\r\n[Files]\r\nLanguage.ini=new\r\nremote.db=new\r\n");
    AppHome home;
    home.PointAt(publisher.Address());
    WriteFile(home.Data("Language.ini"), full);
    const DataUpdateView view = RunUpdate(home);
    EXPECT_EQ(view.outcome, DataUpdateOutcome::kInstalled) << c.published.size();
    if (c.installed) {
      EXPECT_TRUE(view.rejected.empty()) << (view.rejectedWhy.empty() ? "" : view.rejectedWhy[0]);
      // The published text has one line break more than the copy installed before, so equality
      // here proves that the file was replaced and not just left alone.
      EXPECT_EQ(ReadFile(home.Data("Language.ini")), c.published);
    } else {
      EXPECT_EQ(view.rejected, std::vector<std::string>{"Language.ini"}) << c.published.size();
      // An ASSERT, because the next line reads element 0. The reasons run parallel to the rejected
      // names, one for each.
      ASSERT_EQ(view.rejectedWhy.size(), 1u);
      EXPECT_FALSE(view.rejectedWhy[0].empty());
      EXPECT_EQ(ReadFile(home.Data("Language.ini")), full);
      // No date was recorded before the run and none may be added. The empty date still differs
      // from "new", so a later run tries the file again.
      EXPECT_EQ(home.Settings().UpdateDate("Language.ini"), "");
    }
  }
}

// The damaged file is the only one on offer each time, so its refusal makes the whole run fail.
// The next test shows the other result, where one good file among the bad is enough for
// kInstalled.
TEST(DataUpdate, ADamagedDownloadIsNeverInstalled) {
  for (const std::string name : {"sys02.lib", "keysData.rif", "remote.db", "Catalogue.dat",
                                 "4in1.rk", "Language.ini", "Language.sil"}) {
    Publisher publisher;
    publisher.Put(name, kDamagedFile);
    publisher.Put("publish.ini", "[Publish]\r\nremoteCount=1\r\n");
    AppHome home;
    home.PointAt(publisher.Address());
    // Both the installed bytes and the recorded date get a known value first, so the checks below
    // can tell "left alone" from "missing".
    WriteFile(home.Data(name), "installed");
    home.Set("updateinfo", name, "old");
    const DataUpdateView view = RunUpdate(home);
    EXPECT_EQ(view.outcome, DataUpdateOutcome::kFailed) << name;
    EXPECT_EQ(view.statusMessage, kMsgUpdateFailed) << name;
    EXPECT_EQ(view.buttonMessage, kMsgCloseNothingInstalled) << name;
    EXPECT_EQ(view.rejected, std::vector<std::string>{name});
    EXPECT_EQ(ReadFile(home.Data(name)), "installed") << name;
    EXPECT_EQ(home.Settings().UpdateDate(name), "old") << name;
    EXPECT_EQ(ReadFile(home.Update(name)), kDamagedFile) << name;  // left for inspection
  }
}

// Dates are recorded file by file: in the same run remote.db moves on to "new" while the refused
// library keeps "old".
TEST(DataUpdate, AFailedFileKeepsItsOldDateWhenOthersAreInstalled) {
  Publisher publisher;
  publisher.Put("sys02.lib", kDamagedFile);
  publisher.Put("remote.db", test::RemoteIndexBytes());
  publisher.Put("publish.ini",
                "[Publish]\r\nremoteCount=3\r\n[Files]\r\nsys02.lib=new\r\nremote.db=new\r\n");
  AppHome home;
  home.PointAt(publisher.Address());
  home.Set("updateinfo", "sys02.lib", "old");
  const DataUpdateView view = RunUpdate(home);
  EXPECT_EQ(view.outcome, DataUpdateOutcome::kInstalled);
  EXPECT_EQ(view.installed, std::vector<std::string>{"remote.db"});
  EXPECT_EQ(home.Settings().UpdateDate("remote.db"), "new");
  // Recorded as new, the broken library would never be fetched again.
  EXPECT_EQ(home.Settings().UpdateDate("sys02.lib"), "old");
  // This home had no library to begin with, so a refused download must not create one either.
  EXPECT_FALSE(std::filesystem::exists(home.Data("sys02.lib")));
}

// Both separators are tried, since a backslash is an ordinary character in a file name on Linux
// and a check for "/" alone would let the second name through. The third name is plain and must
// still be installed: a bad name costs only its own entry, not the run.
TEST(DataUpdate, AFileNameThatIsNotBareIsSkipped) {
  Publisher publisher(HandMadeListServer());
  publisher.List(
      "remoteCount=3\r\nsoftid=16\r\nfilecount=3\r\n"
      "filename0=../../escaped.txt\r\nfiledate0=1\r\n"
      "filename1=..\\escaped.txt\r\nfiledate1=1\r\n"
      "filename2=remote.db\r\nfiledate2=1\r\n");
  publisher.Put("remote.db", test::RemoteIndexBytes());
  AppHome home;
  home.PointAt(publisher.Address());
  const DataUpdateView view = RunUpdate(home);
  EXPECT_EQ(view.outcome, DataUpdateOutcome::kInstalled);
  // The skipped names appear in list order and exactly as the list spelled them.
  EXPECT_EQ(view.skippedNames, (std::vector<std::string>{"../../escaped.txt", "..\\escaped.txt"}));
  EXPECT_EQ(view.installed, std::vector<std::string>{"remote.db"});
  for (const std::string& line : publisher.Server().RequestLog()) {
    EXPECT_EQ(line.find("escaped"), std::string::npos) << line;  // never even asked for
  }
  // This is where "../../" leads from a folder directly inside the home, such as Data. The next
  // check looks two levels above the application folder.
  EXPECT_FALSE(std::filesystem::exists(home / ".." / "escaped.txt"));
  EXPECT_FALSE(
      std::filesystem::exists(home.Paths().Folder().parent_path().parent_path() / "escaped.txt"));
  EXPECT_EQ(home.Settings().UpdateDate("../../escaped.txt"), "");
}

// The abort has to come while one file is complete and another is still arriving. Only then does
// the test show that a finished download is held back until the rest is in.
TEST(DataUpdate, AbortDuringADownloadInstallsNothing) {
  updateserver::ServerOptions slow;
  // The HTTP client test counts 64 chunks for a file of this size, so at 50 ms each zz-big.bin
  // takes about 3.2 s. That leaves time to abort in the middle, and each pause is far below the 2
  // s read timeout.
  slow.slowChunkMs = 50;
  Publisher publisher(slow);
  publisher.Put("remote.db", test::RemoteIndexBytes());
  publisher.Put("zz-big.bin", std::string(1 << 20, 'x'));  // sorted after remote.db
  AppHome home;
  home.PointAt(publisher.Address());
  WriteFile(home.Data("remote.db"), "installed");

  // RunUpdate would carry the update through to its end, so this test holds the object and runs
  // the event loop itself.
  DataUpdate update(home.Paths(), QuickDataUpdate());
  update.Start();
  // Wait until the first file is in and the second one is arriving.
  const auto end = std::chrono::steady_clock::now() + 10s;
  DataUpdateView view;
  while (std::chrono::steady_clock::now() < end) {
    update.WaitForEvents(20ms);
    update.ProcessEvents();
    view = update.View();
    // current counts from 0, so 1 is the second entry, and a gauge above 0 means that some of its
    // bytes have arrived.
    if (view.current == 1 && view.gaugePos > 0) break;
  }
  // The loop also ends when its 10 s run out. This ASSERT stops the test then, before it aborts an
  // update in some other state.
  ASSERT_EQ(view.current, 1u);
  ASSERT_TRUE(view.entries[0].downloaded);
  const auto abortedAt = std::chrono::steady_clock::now();
  update.Abort();
  // Abort must cut the running transfer short. Waiting for the rest of the slow file could take
  // seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - abortedAt, 1s);
  // The events are processed once more before the view is read, so that it reflects the abort.
  update.ProcessEvents();
  view = update.View();
  EXPECT_EQ(view.outcome, DataUpdateOutcome::kAborted);
  // remote.db had already been downloaded in full, so the empty list shows that files are not
  // installed one by one as they arrive.
  EXPECT_TRUE(view.installed.empty());
  EXPECT_EQ(ReadFile(home.Data("remote.db")), "installed");
  EXPECT_FALSE(std::filesystem::exists(home.Data("zz-big.bin")));
  EXPECT_EQ(home.Settings().UpdateDate("remote.db"), "");
}

TEST(DataUpdate, UsesTheProxyOfTheSettings) {
  Publisher publisher;
  publisher.Put("remote.db", test::RemoteIndexBytes());
  // Whatever host a request names, this proxy passes it to the publisher's port, so a made-up host
  // name still reaches the test server.
  test::LoopbackProxy proxy(publisher.Server().Port());
  AppHome home;
  home.PointAt("http://updates.rctools.invalid");  // reachable only through the proxy
  home.Set("Config", "proxySvr", "127.0.0.1");
  home.Set("Config", "proxtPort", std::to_string(proxy.Port()));
  const DataUpdateView view = RunUpdate(home);
  EXPECT_EQ(view.outcome, DataUpdateOutcome::kInstalled);
  // An exact count: the list and the file both went through the proxy, and nothing was requested
  // twice.
  EXPECT_EQ(proxy.Forwarded(), 2u);  // up.txt and remote.db
  EXPECT_EQ(ReadFile(home.Data("remote.db")), test::RemoteIndexBytes());
}

// The program update: the installer runs only with a good signature.
class ProgramUpdate : public ::testing::Test {
 protected:
  // softid=17 is what turns these runs into program updates; the hand-written lists above carry
  // 16. WriteNewKey stores the signing key in the given file and returns the public key as text,
  // or an empty text with the error filled in.
  void SetUp() override {
    publisher_.Put("publish.ini", "[Publish]\r\nremoteCount=9\r\nsoftid=17\r\n");
    home_.PointAt(publisher_.Address());
    std::string error;
    publicKey_ = updateserver::WriteNewKey(keys_ / "publisher.key", error);
    ASSERT_FALSE(publicKey_.empty()) << error;
    // A second valid pair, for an installer that is correctly signed but by the wrong key. Its
    // public half is only checked for success and is not configured anywhere.
    otherKey_ = updateserver::WriteNewKey(keys_ / "other.key", error);
    ASSERT_FALSE(otherKey_.empty()) << error;
  }

  // An installer that leaves a mark when it runs.
  std::string Installer() const { return "#!/bin/sh\necho ran > '" + Marker().string() + "'\n"; }
  // Lies in the home, so it disappears with it. The script puts the path between single quotes, so
  // the path must not contain one.
  std::filesystem::path Marker() const { return home_ / "installer-ran"; }
  // The installer is a process of its own and may write its mark only after RunUpdate has
  // returned, so this polls for up to 5 s and does not look just once.
  bool Ran() const {
    return test::WaitFor([this] { return std::filesystem::exists(Marker()); }, 5s);
  }

  Publisher publisher_;
  AppHome home_;
  // A folder apart from the publisher's, so the signing keys are not among the files the server
  // offers.
  rct::test::TempDir keys_;
  std::string publicKey_;
  std::string otherKey_;
};

TEST_F(ProgramUpdate, AVerifiedInstallerIsStarted) {
  publisher_.Put("setup.exe", Installer());
  // SignInstaller works on the setup.exe found in the folder, so the file has to be published
  // before it is signed.
  std::string error;
  ASSERT_TRUE(updateserver::SignInstaller(publisher_.Folder(), keys_ / "publisher.key", error))
      << error;
  home_.Set("Server", "publisherKey", publicKey_);
  const DataUpdateView view = RunUpdate(home_);
  EXPECT_TRUE(view.programUpdate);
  EXPECT_EQ(view.outcome, DataUpdateOutcome::kInstallerStarted);
  EXPECT_EQ(view.installer, InstallerResult::kStarted);
  EXPECT_TRUE(Ran());
}

// The configured key and the signature are varied separately. A key text that cannot be used gives
// the same result as no key at all, even though the signature on offer is a good one.
TEST_F(ProgramUpdate, AnInstallerThatDoesNotVerifyNeverRuns) {
  const struct {
    std::string what;
    std::string signingKey;  // empty: no signature published
    std::string configuredKey;
    InstallerResult result;
  } cases[] = {
      {"unsigned", "", "publisher", InstallerResult::kMissing},
      {"signed by someone else", "other.key", "publisher", InstallerResult::kBadSignature},
      {"no publisher key configured", "publisher.key", "", InstallerResult::kNoPublisherKey},
      {"a key that is not one", "publisher.key", "garbage", InstallerResult::kNoPublisherKey},
  };
  for (const auto& c : cases) {
    // Takes away the signature of the case before, so that each case sees only its own. Nothing
    // happens if there is none, as in the first case.
    std::filesystem::remove(publisher_.Folder() / "setup.exe.sig");
    publisher_.Put("setup.exe", Installer());
    if (!c.signingKey.empty()) {
      std::string error;
      ASSERT_TRUE(updateserver::SignInstaller(publisher_.Folder(), keys_ / c.signingKey, error));
    }
    // The word "publisher" is replaced by the real public key made in SetUp. The empty text and
    // "garbage" are stored as they stand.
    home_.Set("Server", "publisherKey",
              c.configuredKey == "publisher" ? publicKey_ : c.configuredKey);
    const DataUpdateView view = RunUpdate(home_);
    EXPECT_EQ(view.outcome, DataUpdateOutcome::kFailed) << c.what;
    EXPECT_EQ(view.statusMessage, kMsgUpdateFailed) << c.what;
    EXPECT_EQ(view.buttonMessage, kMsgCloseNothingInstalled) << c.what;
    EXPECT_EQ(view.installer, c.result) << c.what;
  }
  // A tampered installer with the publisher's signature of the original.
  publisher_.Put("setup.exe", Installer());
  std::string error;
  ASSERT_TRUE(updateserver::SignInstaller(publisher_.Folder(), keys_ / "publisher.key", error));
  // The order matters: sign first, then replace setup.exe alone, so that the signature stays and
  // belongs to the shorter script. The added line has no effect when run, so only the changed
  // bytes can cause the refusal.
  publisher_.Put("setup.exe", Installer() + "echo more >> /dev/null\n");
  home_.Set("Server", "publisherKey", publicKey_);
  EXPECT_EQ(RunUpdate(home_).installer, InstallerResult::kBadSignature);

  // A process started by mistake needs a moment to leave its mark, so checking at once could miss
  // it. One wait covers all five runs, because they share the same marker.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(std::filesystem::exists(Marker()));
}

// The pair in the update folder would pass the check, and the right key is configured. Only the
// fact that this run fetched no installer may lead to kMissing.
TEST_F(ProgramUpdate, AnInstallerLeftByAnEarlierRunIsNotStarted) {
  // A good installer and signature from before, but the server has none now.
  WriteFile(home_.Update("setup.exe"), Installer());
  std::string error;
  // Signing happens in a separate folder so that no signature reaches the publisher. Installer()
  // returns the same text each time, so the signature also fits the copy placed in the home.
  rct::test::TempDir staging;
  WriteFile(staging / "setup.exe", Installer());
  ASSERT_TRUE(updateserver::SignInstaller(staging.path(), keys_ / "publisher.key", error));
  WriteFile(home_.Update("setup.exe.sig"), ReadFile(staging / "setup.exe.sig"));
  home_.Set("Server", "publisherKey", publicKey_);
  const DataUpdateView view = RunUpdate(home_);
  EXPECT_EQ(view.outcome, DataUpdateOutcome::kFailed);
  EXPECT_EQ(view.installer, InstallerResult::kMissing);
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(std::filesystem::exists(Marker()));
}

}  // namespace
}  // namespace rct::online
