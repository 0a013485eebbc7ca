// The automatic update check against the reference server: the message
// rules, the offer, and the thread's life.

#include "online/auto_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>

#include "online_fixture.h"

namespace rct::online {
namespace {

using namespace std::chrono_literals;
using rct::test::ReadFile;
using test::AppHome;
using test::Publisher;

// The language number is part of the message file's name: 2 makes the check ask for
// "message_2.txt".
constexpr int kLanguage = 2;
// Against the dates set by RecordInstalled, sys02.lib is unchanged at d1 and remote.db differs,
// d2-new against d2. That one file is what makes this list an offer.
constexpr char kChangedList[] =
    "remoteCount=321\r\nsoftid=16\r\nfilecount=2\r\n"
    "filename0=sys02.lib\r\nfiledate0=d1\r\nfilename1=remote.db\r\nfiledate1=d2-new\r\n";

// With writeList off, the list a test passes to Publisher::List is the one the check reads.
updateserver::ServerOptions HandMadeList() {
  updateserver::ServerOptions options;
  options.writeList = false;
  return options;
}

UpdateCheckOptions Quick() {
  UpdateCheckOptions options;
  options.readTimeoutMs = 1000;
  options.connectTimeoutMs = 1000;
  return options;
}

// Has to run before the check, which compares these dates with the filedate entries of the list.
void RecordInstalled(const AppHome& home) {
  home.Set("updateinfo", "sys02.lib", "d1");
  home.Set("updateinfo", "remote.db", "d2");
}

TEST(UpdateCheck, ALanguageMessageNeedsAtLeast61Bytes) {
  // One size on each side of the limit: 60 bytes are refused and the check falls back to
  // "message.txt", 61 are taken and saved unchanged.
  for (const std::size_t size : {std::size_t{60}, std::size_t{61}}) {
    Publisher publisher(HandMadeList());
    publisher.List(kChangedList);
    const std::string own(size, 'm');
    publisher.Put("message_2.txt", own);
    publisher.Put("message.txt", "for everyone");
    AppHome home;
    home.PointAt(publisher.Address());
    RecordInstalled(home);

    const UpdateCheckResult result = UpdateCheck(home.Paths(), kLanguage, Quick()).Run();

    EXPECT_TRUE(result.updateAvailable);
    EXPECT_EQ(result.remoteCount, "321");
    const bool taken = size >= kMinLanguageMessageBytes;
    EXPECT_EQ(std::filesystem::exists(home.Data("message_2.txt")), taken) << size;
    if (taken) {
      EXPECT_EQ(ReadFile(home.Data("message_2.txt")), own);
    }
    // "message.txt" is fetched only when the language's own message was not taken.
    EXPECT_EQ(publisher.Served("message.txt"), taken ? 0u : 1u) << size;
    EXPECT_EQ(std::filesystem::exists(home.Data("message.txt")), !taken) << size;
  }
}

TEST(UpdateCheck, OffersOnlyNewerDataOrANewerProgram) {
  const struct {
    std::string list;
    bool offer;
  } cases[] = {
      {kChangedList, true},
      {"remoteCount=321\r\nsoftid=16\r\nfilecount=2\r\n"
       "filename0=sys02.lib\r\nfiledate0=d1\r\nfilename1=remote.db\r\nfiledate1=d2\r\n",
       false},
      {"remoteCount=321\r\nsoftid=17\r\n", true},
      {"remoteCount=321\r\nfilecount=0\r\n", false},  // no "softid": no offer
  };
  for (const auto& c : cases) {
    Publisher publisher(HandMadeList());
    publisher.List(c.list);
    AppHome home;
    home.PointAt(publisher.Address());
    RecordInstalled(home);
    EXPECT_EQ(UpdateCheck(home.Paths(), kLanguage, Quick()).Run().updateAvailable, c.offer)
        << c.list;
  }

  // Unreachable: no offer, nothing saved, no waiting beyond the connection attempt.
  AppHome home;
  home.PointAt(test::UnusedAddress());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(UpdateCheck(home.Paths(), kLanguage, Quick()).Run().updateAvailable);
  // The connection timeout is 1000 ms, so the limit of two seconds leaves no room for a second
  // full attempt.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(std::filesystem::exists(home.Data("message.txt")));
}

// Steps posted to a stand-in GUI thread, run when the test says so.
class GuiQueue {
 public:
  // Steps arrive from the component's own thread while the test thread looks at the queue, so each
  // access takes the mutex.
  TIRAutoUpdate::GuiPost Poster() {
    return [this](std::function<void()> step) {
      std::lock_guard lock(mutex_);
      steps_.push_back(std::move(step));
    };
  }
  // Only waits and leaves the step in the queue, so a test can check what holds between posting
  // and running.
  bool WaitForStep(std::chrono::milliseconds timeout) {
    return test::WaitFor(
        [this] {
          std::lock_guard lock(mutex_);
          return !steps_.empty();
        },
        timeout);
  }
  void RunAll() {
    std::deque<std::function<void()>> steps;
    {
      std::lock_guard lock(mutex_);
      // The steps are moved out under the lock and run after it is released. A step that posts
      // another would otherwise block on the mutex it already holds; a step added that way waits
      // for the next RunAll.
      steps.swap(steps_);
    }
    for (auto& step : steps) step();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> steps_;
};

TEST(TIRAutoUpdate, WaitsWhileTheRemoteIsBusyThenOffers) {
  Publisher publisher(HandMadeList());
  publisher.List(kChangedList);
  AppHome home;
  home.PointAt(publisher.Address());
  RecordInstalled(home);

  AutoUpdateOptions options;
  options.idle = 0ms;
  options.busyRetry = 20ms;
  options.check = Quick();
  TIRAutoUpdate component(home.Paths(), kLanguage, options);
  std::atomic<int> busyAnswers{0};
  // The counter goes up before the comparison: calls 1 to 3 answer busy, and call 4 gives 4 <= 3,
  // which is false, so the check goes ahead. It is atomic because the query does not run on the
  // test thread.
  component.SetBusyQuery([&] { return ++busyAnswers <= 3; });  // busy three times
  GuiQueue gui;
  component.SetGuiPost(gui.Poster());
  int events = 0;
  bool offered = false;
  std::string remoteCount;
  // The counters set here can be plain variables, since the event fires inside gui.RunAll() on the
  // test thread.
  component.SetResultEvent([&](bool available, const std::string& count) {
    ++events;
    offered = available;
    remoteCount = count;
  });
  component.Start();

  ASSERT_TRUE(gui.WaitForStep(5s));
  EXPECT_EQ(busyAnswers.load(), 4);  // asked until it said "not busy"
  EXPECT_EQ(events, 0);              // nothing happens before the GUI thread runs the step
  gui.RunAll();
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(offered);
  EXPECT_EQ(remoteCount, "321");
}

TEST(TIRAutoUpdate, DestroyedEarlyItMakesNoRequestAndFiresNothing) {
  Publisher publisher(HandMadeList());
  publisher.List(kChangedList);
  AppHome home;
  home.PointAt(publisher.Address());
  int events = 0;
  auto idle = std::make_unique<TIRAutoUpdate>(home.Paths(), kLanguage);  // ten seconds of idle
  idle->SetResultEvent([&](bool, const std::string&) { ++events; });
  idle->Start();
  // Gives the thread time to start and settle into its idle wait, so the reset below has to
  // interrupt that wait.
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  idle.reset();
  // Far below the ten seconds of idle, so it holds only if destruction wakes the thread instead of
  // waiting for the time to run out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_TRUE(publisher.Server().RequestLog().empty());
  EXPECT_EQ(events, 0);

  // A result step already posted does nothing once the component is gone.
  GuiQueue gui;
  {
    AutoUpdateOptions options;
    options.idle = 0ms;
    options.check = Quick();
    TIRAutoUpdate component(home.Paths(), kLanguage, options);
    component.SetGuiPost(gui.Poster());
    component.SetResultEvent([&](bool, const std::string&) { ++events; });
    component.Start();
    // Waiting here makes sure the step is already queued when the scope ends and the component is
    // destroyed. Running it afterwards must neither touch the component nor fire the event.
    ASSERT_TRUE(gui.WaitForStep(5s));
  }
  gui.RunAll();
  EXPECT_EQ(events, 0);
}

TEST(TIRAutoUpdate, DestroyingItEndsARunningRequestAtOnce) {
  test::SilentServer silent;  // answers nothing, for as long as the read timeout allows
  AppHome home;
  home.PointAt(silent.Address());
  AutoUpdateOptions options;
  options.idle = 0ms;  // the default eight-second read timeout stays
  auto component = std::make_unique<TIRAutoUpdate>(home.Paths(), kLanguage, options);
  component->Start();
  std::this_thread::sleep_for(100ms);  // the first request is waiting now
  const auto start = std::chrono::steady_clock::now();
  component.reset();
  // The read timeout would hold the request for eight seconds, so finishing within one shows that
  // destruction breaks off the request itself and not only the idle wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace rct::online
