// The signal guard in this process: signals are raised at it directly, so
// each handler has run by the time raise returns.
#include "terminal/signal_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <stdexcept>

namespace {

using terminal::SignalGuard;

// Changed from inside a signal handler, hence atomic, and at file scope so the plain function
// below can reach it; SetUp zeroes it for each test.
std::atomic<int> hookCalls{0};
void countHookCall() noexcept { hookCalls.fetch_add(1); }

class SignalGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // wakeBytes depends on O_NONBLOCK: the write end stays open in this process, so a blocking
    // read of the drained pipe would hang instead of failing with EAGAIN.
    ASSERT_EQ(pipe2(wake_, O_NONBLOCK | O_CLOEXEC), 0);
    hookCalls.store(0);
  }
  void TearDown() override {
    close(wake_[0]);
    close(wake_[1]);
  }
  // The signal numbers written to the wake-up pipe so far.
  std::string wakeBytes() {
    std::string bytes;
    char buffer[64];
    for (ssize_t n; (n = read(wake_[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }
  int wake_[2] = {-1, -1};
};

TEST_F(SignalGuardTest, ASecondGuardIsRefusedWhileOneExists) {
  {
    SignalGuard first(wake_[1], nullptr, {});
    EXPECT_THROW(SignalGuard(wake_[1], nullptr, {}), std::logic_error);
  }
  // Once the first is gone, another may take its place.
  EXPECT_NO_THROW(SignalGuard(wake_[1], nullptr, {}));
}

TEST_F(SignalGuardTest, AnEndingSignalRunsTheHookSetsItsFlagAndWakes) {
  // A local of the test body, so it is destroyed before TearDown closes the pipe it was given.
  SignalGuard guard(wake_[1], countHookCall, {});
  raise(SIGTERM);
  EXPECT_EQ(hookCalls.load(), 1);
  EXPECT_TRUE(guard.endingSignalPending());
  EXPECT_EQ(guard.takeEndingSignal(), SIGTERM);
  // Taking clears the flag: one raise yields SIGTERM once, then 0 for nothing pending.
  EXPECT_EQ(guard.takeEndingSignal(), 0);
  // Exact equality, so one raise must leave a single byte, 15 for SIGTERM on Linux.
  EXPECT_EQ(wakeBytes(), std::string(1, static_cast<char>(SIGTERM)));
}

TEST_F(SignalGuardTest, SessionSignalsSetTheirFlagsWithoutTheHook) {
  SignalGuard guard(wake_[1], countHookCall, {});
  raise(SIGWINCH);
  EXPECT_EQ(hookCalls.load(), 0);
  EXPECT_TRUE(guard.sessionSignalPending());
  EXPECT_FALSE(guard.endingSignalPending());
  EXPECT_TRUE(guard.take(SIGWINCH));
  EXPECT_FALSE(guard.take(SIGWINCH));
}

TEST_F(SignalGuardTest, RemovedHandlersAreTheOnesFound) {
  struct sigaction before{};
  // With a null new action, sigaction only reads the current one.
  sigaction(SIGTERM, nullptr, &before);
  SignalGuard guard(wake_[1], nullptr, {});
  struct sigaction during{};
  sigaction(SIGTERM, nullptr, &during);
  EXPECT_NE(during.sa_handler, before.sa_handler);
  guard.remove();
  // The repeated call must leave the handler found at the start in place.
  guard.remove();
  struct sigaction after{};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
