/*
 * Drives waitForArrival with a scripted host to pin down what ends a wait. The wait takes the key
 * count as it stands at the start, then updates and sleeps in turn until the count has grown or
 * the wake-up flag is set.
 */
#include "kit/key_wait.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

// A host whose updates bring what the script says, one entry an update.
struct Arrivals {
  std::size_t keys = 0;
  bool woken = false;
  struct Update {
    std::size_t keys;
    bool wake;
  };
  std::vector<Update> script;
  std::size_t updates = 0;
  int sleeps = 0;

  void wait() {
    kit::waitForArrival([this] { return keys; }, woken,
                             [this] {
                               ASSERT_LT(updates, script.size()) << "the wait went on past the script";
                               keys += script[updates].keys;
                               // The flag stays set once raised; it is for the wait to lower it.
                               woken = woken || script[updates].wake;
                               ++updates;
                             },
                             [this] { ++sleeps; });
  }
};

TEST(KeyWait, OnlyAKeyThatComesDuringTheWaitEndsIt) {
  struct Case {
    const char* name;
    std::size_t waiting;
    std::vector<Arrivals::Update> script;
    int sleeps;
  };
  const Case kCases[] = {
      {"keys already waiting do not end it", 2, {{0, false}, {0, false}, {1, false}}, 2},
      {"a key that came since the caller looked ends it at once", 0, {{1, false}}, 0},
      {"a wake-up ends it without a key", 3, {{0, false}, {0, true}}, 1},
  };
  for (const Case& c : kCases) {
    Arrivals host;
    host.keys = c.waiting;
    host.script = c.script;
    host.wait();
    EXPECT_EQ(host.updates, c.script.size()) << c.name;
    // There is one sleep fewer than updates, since an update comes first and the one that ends the
    // wait is not followed by a sleep.
    EXPECT_EQ(host.sleeps, c.sleeps) << c.name;
    EXPECT_FALSE(host.woken) << c.name << ": the wake-up is taken";
  }
}

}  // namespace
