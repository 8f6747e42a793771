/*
 * Runs SimClient on its own thread against a simulated simulator and checks the life of the
 * connection: waiting, connecting, dispatching, stopping and failing. The client works on a
 * stepped clock, while the test thread waits in real time with waitFor until shared state shows
 * the step it needs. Tests that let the client end join its thread before reading the log, the
 * timings or the recorded exits. The last test needs no thread and checks how the link's storage
 * is prepared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link_fixture.h"
#include "shell/lifecycle_threads.h"
#include "shell/parameters.h"
#include "shell/step_timing.h"
#include "simlink/sim_client.h"

namespace os = hvl::os;

namespace sa = hvl::simapi;
namespace fs = hvl::fakesim;
using namespace std::chrono_literals;
using link_testing::contains;
using link_testing::count;

namespace {

// Records when each connection attempt was made, on the stepped clock.
class TimedSimulator : public fs::FakeSimulator {
 public:
  using fs::FakeSimulator::FakeSimulator;
  // Called on the client's thread while the test reads attempts(), hence the lock. It is released
  // before the base class opens the connection.
  sa::Result open(sa::Handle& handle, std::string_view clientName, std::uint32_t configIndex) override {
    {
      std::lock_guard lock(mutex_);
      attempts_.push_back(os::clock().steadyNow());
    }
    return fs::FakeSimulator::open(handle, clientName, configIndex);
  }
  // The next dispatch call takes 15 ms on this clock.
  sa::Result callDispatch(sa::Handle handle, sa::DispatchProc proc, void* context) override {
    const sa::Result r = fs::FakeSimulator::callDispatch(handle, proc, context);
    // The exchange takes the clock and leaves null in one step, so exactly one dispatch is slowed,
    // and the test can see from the null that it has happened.
    if (os::ManualClock* clock = slowDispatchOn.exchange(nullptr)) clock->advance(15ms);
    return r;
  }
  std::atomic<os::ManualClock*> slowDispatchOn{nullptr};

  // Returns a copy made under the lock, so the caller can go through it while the client adds more
  // attempts.
  std::vector<std::chrono::steady_clock::time_point> attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> attempts_;
};

// Waits in real time for a condition the SimClient thread brings about on the stepped clock.
bool waitFor(const std::function<bool()>& condition) {
  // Measured on the real clock, so a client that hangs fails the test after 20 s and does not
  // block it forever.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class SimClientThread : public ::testing::Test {
 protected:
  explicit SimClientThread(fs::FakeSimSettings settings = {}) : sim(std::move(settings)) {
    link_testing::resetLink();
    hvl::SIM_INSTALL_PATH.setLive("C:\\Lockheed Martin\\Prepar3D v5");
    // The count before the client starts. The tests compare against it, so they don't depend on
    // what else is counted.
    startThreads = hvl::activeThreads.load();
  }
  ~SimClientThread() override {
    // The client has to be gone before the reset, as it works on the same program-wide state. This
    // also ends the thread when a test stopped early.
    if (thread.joinable()) {
      thread.request_stop();
      thread.join();
    }
    hvl::gf_joinExitThreads();
    link_testing::resetLink();
  }

  void start() {
    thread = std::jthread([this](std::stop_token stop) {
      hvl::SimClient(stop);
      // Set once SimClient has returned, so waitUntilEnded can poll with a time limit before it
      // joins.
      ended = true;
    });
  }
  void waitUntilConnected() {
    ASSERT_TRUE(waitFor([&] { return hvl::mainWindowState.simConnected.load() && !hvl::simNotConnected; }));
  }
  void expectProgramEndsWhen(const std::function<void(fs::FakeSimulator&)>& end, const std::string& shown,
                             bool closeFails);
  // A failed ASSERT leaves only this helper, not the calling test. The join is then skipped and
  // the destructor stops the thread.
  void waitUntilEnded() {
    ASSERT_TRUE(waitFor([&] { return ended.load(); }));
    thread.join();
  }

  testing_support::TempDir appData;
  testing_support::ScopedEnv appDataEnv{"APPDATA", appData.path().string()};
  testing_support::LogFixture log;
  os::ManualClock clock;
  os::ScopedClock scopedClock{clock};
  TimedSimulator sim;
  sa::ScopedSimulator scopedSim{sim};
  int startThreads = 0;
  std::atomic<bool> ended{false};
  std::jthread thread;
};

}  // namespace

TEST_F(SimClientThread, WaitsRetryingEverySecondAndEndsOnAnExitRequest) {
  sim.setRunning(false);
  start();
  // Four attempts give three gaps to measure.
  ASSERT_TRUE(waitFor([&] { return sim.attempts().size() >= 4; }));
  EXPECT_EQ(hvl::activeThreads.load(), startThreads + 1);
  // While the client is still waiting for a simulator, this flag alone ends it, without a stop
  // request.
  hvl::exitRequested = true;
  waitUntilEnded();

  const auto attempts = sim.attempts();
  // Exactly one second, without tolerance, because the attempts are stamped on the stepped clock.
  for (std::size_t i = 1; i < attempts.size(); ++i) EXPECT_EQ(attempts[i] - attempts[i - 1], 1s);
  EXPECT_TRUE(hvl::simNotConnected);
  EXPECT_EQ(hvl::activeThreads.load(), startThreads);
  const auto lines = log.lines();
  EXPECT_EQ(count(lines, "Waiting for Prepar3Dv5 ..."), 1u);
  EXPECT_EQ(sim.openConnections(), 0u);
}

TEST_F(SimClientThread, ConnectsWhenTheSimulatorStartsAndAStopClosesTheConnection) {
  sim.setRunning(false);
  start();
  ASSERT_TRUE(waitFor([&] { return sim.attempts().size() >= 2; }));
  sim.setRunning(true);
  waitUntilConnected();
  ASSERT_TRUE(waitFor([&] { return hvl::gf_statusLineSnapshot().noticeText.empty(); }));
  EXPECT_EQ(sim.openConnections(), 1u);
  EXPECT_EQ(sim.subscriptions(hvl::simConnectHandle.load()).size(), 6u);

  // An exit request alone does not end a connected link: only its stop request does.
  hvl::exitRequested = true;
  const auto at = clock.steadyNow();
  // The test itself never advances this clock, so 3 s passing on it shows that the client is still
  // going round.
  ASSERT_TRUE(waitFor([&] { return clock.steadyNow() - at > 3s; }));
  EXPECT_FALSE(ended.load());

  thread.request_stop();
  waitUntilEnded();
  EXPECT_EQ(sim.openConnections(), 0u);
  EXPECT_EQ(hvl::simConnectHandle.load(), sa::nullHandle);
  EXPECT_FALSE(hvl::mainWindowState.simConnected.load());
  EXPECT_EQ(hvl::activeThreads.load(), startThreads);
  const auto lines = log.lines();
  EXPECT_TRUE(contains(lines, "Lockheed Martin Prepar3D v5 (5.4.9.28482) connected "));
  // An ordinary stop must not log the line that belongs to a lost simulator.
  for (const auto& line : lines) EXPECT_FALSE(endsWith(line, "will stop ...")) << line;
}

TEST_F(SimClientThread, TimesEveryDispatchAndTheFrameFlushesInIt) {
  start();
  waitUntilConnected();
  ASSERT_TRUE(waitFor([&] { return hvl::frameFlushTiming.peek().count > 0; }));
  // Drops the dispatches timed so far. This has to come before the slow one is armed, or the reset
  // could wipe the very figure the test looks for.
  hvl::dispatchTiming.reset();
  sim.slowDispatchOn = &clock;
  ASSERT_TRUE(waitFor([&] { return sim.slowDispatchOn.load() == nullptr && hvl::dispatchTiming.peek().count >= 3; }));
  thread.request_stop();
  waitUntilEnded();
  // Taken after the thread has ended, so the slowed dispatch is surely recorded. It alone goes
  // over the budget and gives the maximum of 15 ms.
  const hvl::StepTimer::Figures f = hvl::dispatchTiming.take();
  EXPECT_EQ(f.overBudget, 1u);
  EXPECT_EQ(f.max, 15ms);
  EXPECT_LE(hvl::frameFlushTiming.take().max, 2ms) << "nothing in a flush moves the stepped clock";
}

// The simulator goes away under a connected link: the thread ends by itself through its
// failure path, which closes the connection and ends the program.
void SimClientThread::expectProgramEndsWhen(const std::function<void(fs::FakeSimulator&)>& end,
                                            const std::string& shown, bool closeFails) {
  const testing_support::ExitRecorder exits;
  start();
  waitUntilConnected();
  // Waits until the simulation runs, so that simRunning being false at the end is a change made by
  // the failure.
  EXPECT_TRUE(waitFor([&] { return hvl::simRunning.load(); }));
  end(sim);
  waitUntilEnded();
  hvl::gf_joinExitThreads();

  EXPECT_FALSE(hvl::simRunning.load());
  EXPECT_EQ(hvl::gf_statusLineSnapshot().errorText, shown);
  EXPECT_EQ(sim.openConnections(), 0u);
  const auto lines = log.lines();
  std::size_t stopLines = 0;
  for (const auto& line : lines)
    if (endsWith(line, " Flight Simulator no longer connected, VNTR_P3D will stop ...")) ++stopLines;
  EXPECT_EQ(stopLines, 1u);
  EXPECT_EQ(exits.count(hvl::ExitReason::SIM_WAS_CLOSED), 1u);
  EXPECT_EQ(exits.exits().size(), 1u);
  // The two ways to lose the simulator differ here: after a quit the close still succeeds, after a
  // lost connection it fails and is logged once. The program ends for the same reason either way.
  EXPECT_EQ(count(lines, "===> SimConnect close failed!"), closeFails ? 1u : 0u);
}

TEST_F(SimClientThread, ASimulatorThatQuitsEndsTheProgram) {
  expectProgramEndsWhen([](fs::FakeSimulator& s) { s.quit(); }, hvl::simQuitText, false);
}

TEST_F(SimClientThread, ALostConnectionEndsTheProgram) {
  expectProgramEndsWhen([](fs::FakeSimulator& s) { s.loseConnection(); }, hvl::simLostText, true);
}

TEST_F(SimClientThread, AUserErrorStaysOnTheStatusLineWithTheConnectionUntilTheRestart) {
  // Takes the place of the fixture's simulator for this test, so the connections are counted on
  // this object and not on sim.
  TimedSimulator foreign(fs::FakeSimSettings{.applicationName = "KittyHawk"});
  sa::ScopedSimulator scoped(foreign);
  start();
  waitUntilEnded();
  hvl::gf_joinExitThreads();

  EXPECT_EQ(hvl::gf_statusLineSnapshot().errorText, "78: KittyHawk, (MSFS) not being P3D connects ... ?");
  EXPECT_FALSE(hvl::exitRequested.load());
  EXPECT_EQ(foreign.openConnections(), 1u);
  // The restart's reset does not leave the connection behind.
  hvl::gf_resetSimLink();
  EXPECT_EQ(foreign.openConnections(), 0u);
}

TEST_F(SimClientThread, ClosingAfterAFailureWithAnExitPendingOnlyCloses) {
  start();
  waitUntilConnected();
  // Ends the client first, so that nothing else touches the handle opened below.
  thread.request_stop();
  waitUntilEnded();
  // A connection of our own, as if the failure came now.
  sa::Handle h = sa::nullHandle;
  ASSERT_TRUE(sa::succeeded(sa::open(h, "VNTR_P3D", 0)));
  hvl::simConnectHandle = h;
  hvl::mainWindowState.simConnected = true;
  // With an exit already pending, closing must neither log anything nor start another exit, so the
  // log keeps its length and the exit reason stays unset.
  hvl::exitRequested = true;
  const auto before = log.lines().size();
  hvl::lf_closeSimConnect();
  EXPECT_EQ(sim.openConnections(), 0u);
  EXPECT_EQ(hvl::simConnectHandle.load(), sa::nullHandle);
  EXPECT_FALSE(hvl::mainWindowState.simConnected.load());
  EXPECT_EQ(log.lines().size(), before);
  hvl::gf_joinExitThreads();
  EXPECT_EQ(hvl::exitReason.load(), hvl::ExitReason::NOT_YET_SET);
}

TEST(SimLinkPreparation, ReservesOnlyWhatIsMissingAndAlwaysClearsTheGivenUpFlag) {
  hvl::gf_resetSimLink();
  // Set by hand, because gf_resetSimLink leaves this flag alone and only the preparation clears
  // it.
  hvl::simConnectError = true;
  hvl::gf_initSimLink(6);
  EXPECT_EQ(hvl::p3dMajorVersion.load(), 6);
  EXPECT_FALSE(hvl::simConnectError);
  for (const auto* v : {&hvl::positionBuffers.buffers[0], &hvl::positionBuffers.buffers[1]})
    EXPECT_GE(v->capacity(), 256u);
  EXPECT_GE(hvl::createQueue.capacity(), 256u);
  EXPECT_GE(hvl::removeQueue.capacity(), 256u);
  EXPECT_GE(hvl::pendingCreates.capacity(), 256u);
  EXPECT_GE(hvl::addedObjectIds.capacity(), 256u);

  // Already larger: left as it is.
  hvl::removeQueue.reserve(1000);
  // An unchanged data pointer shows that the storage was not allocated anew; 1000 is already more
  // than the 256 asked for.
  const auto* storage = hvl::removeQueue.data();
  const auto capacity = hvl::removeQueue.capacity();
  // Set again to show that the flag is cleared even when this queue needs no more room.
  hvl::simConnectError = true;
  hvl::gf_initSimLink(5);
  EXPECT_EQ(hvl::removeQueue.data(), storage);
  EXPECT_EQ(hvl::removeQueue.capacity(), capacity);
  EXPECT_FALSE(hvl::simConnectError);
  EXPECT_EQ(hvl::p3dMajorVersion.load(), 5);
}
