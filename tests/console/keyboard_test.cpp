/*
 * Checks the keyboard between the host's key queue and the program: how key presses become texts,
 * how forced capitals change letters, how waiting and discarding work, and how texts compare. The
 * fake host is both the source of keys and the waiter, so a test scripts the keys first and then
 * asks the keyboard for them.
 */
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_host.h"

namespace {

using console::compareText;
using console::Keyboard;
using console::KeyPress;
using console::Order;
using console::Text;

class KeyboardTest : public ::testing::Test {
 protected:
  // Declared before the keyboard, which is built from it.
  fakes::FakeHost host;
  Keyboard keyboard{host, host};
};

// Polling must come back at once; the count of waits shows that it did not sleep.
TEST_F(KeyboardTest, NoKeyWaitingGivesTheEmptyTextEveryTime) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keyboard.pollKey(), "");
  EXPECT_EQ(host.waits, 0);
}

TEST_F(KeyboardTest, EachKindOfKeyHasItsText) {
  struct Case {
    KeyPress key;
    Text text;
  };
  // An extended key is two characters, a zero and its scan code, so Up is 0 and 72. These texts
  // are built from lists or counts because a string literal would end at the zero.
  const Case kCases[] = {
      {fakes::key('A'), "A"},
      {fakes::key(3), "\x03"},  // Ctrl+C is an ordinary key
      {fakes::key(224), "\xE0"},
      {fakes::extended(fakes::scan::UP), Text{'\0', 72}},
      {fakes::extended(fakes::scan::F1), Text{'\0', 59}},
      {fakes::extended(fakes::scan::END), Text{'\0', 79}},
      {fakes::breakKey(), Text(2, '\0')},
  };
  for (const auto& c : kCases) host.press(c.key);
  // All keys are queued before the first poll, so a text of two characters must come out of one
  // call and not spill into the next.
  for (const auto& c : kCases) EXPECT_EQ(keyboard.pollKey(), c.text);
  EXPECT_EQ(keyboard.pollKey(), "");
}

TEST_F(KeyboardTest, KeysComeOutInTheOrderPressed) {
  host.type("q1\r");
  EXPECT_EQ(keyboard.pollKey(), "q");
  EXPECT_EQ(keyboard.pollKey(), "1");
  EXPECT_EQ(keyboard.pollKey(), "\r");
}

TEST_F(KeyboardTest, ForcedCapitalsSwapTheCaseOfLettersOnly) {
  struct Case {
    int typed, arrives;
  };
  // The neighbours of the letter ranges and a letter of the upper half must
  // not be touched.
  constexpr Case kCases[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'a'}, {'Z', 'z'}, {'@', '@'}, {'[', '['},
                             {'`', '`'}, {'{', '{'}, {'1', '1'}, {0x81, 0x81}, {1, 1}};
  host.type("a");  // waiting before the switch: keeps the case it was typed in
  keyboard.forceCapitals();
  for (const auto& c : kCases) host.press(fakes::key(static_cast<std::uint8_t>(c.typed)));
  // An extended key's code is no letter, so it passes unchanged.
  host.press(fakes::extended(30));  // Alt+A
  EXPECT_EQ(keyboard.pollKey(), "a");
  for (const auto& c : kCases) EXPECT_EQ(keyboard.pollKey(), Text(1, static_cast<char>(c.arrives))) << c.typed;
  EXPECT_EQ(keyboard.pollKey(), (Text{'\0', 30}));
}

TEST_F(KeyboardTest, WaitKeySleepsInTheWaiterUntilAKeyArrives) {
  host.typeAt(50, "x");
  EXPECT_EQ(keyboard.waitKey(), "x");
  EXPECT_GE(host.waits, 1);
  // With the script used up a further wait ends in ScriptEnded, where a real host would go on
  // waiting.
  EXPECT_THROW(keyboard.waitKey(), fakes::ScriptEnded);
}

// The host's queue is the bounded one: the keyboard holds no second queue
// of its own that a paste could grow without end.
TEST_F(KeyboardTest, KeysStayWithTheHostUntilAskedFor) {
  host.type(std::string(1000, 'x'));
  EXPECT_TRUE(keyboard.keyWaiting());
  // To answer whether a key waits, the keyboard takes one from the host and holds it: 999 of 1000
  // are left. The first poll returns the held key and the second fetches another, which leaves
  // 998.
  EXPECT_EQ(host.keysLeft(), 999u);
  EXPECT_EQ(keyboard.pollKey(), Text("x"));
  EXPECT_EQ(keyboard.pollKey(), Text("x"));
  EXPECT_EQ(host.keysLeft(), 998u);
  // Must drop the held key as well as the host's queue, or the next poll would still return an x.
  keyboard.discardKeys();
  EXPECT_EQ(host.keysLeft(), 0u);
  EXPECT_EQ(keyboard.pollKey(), Text());
}

TEST_F(KeyboardTest, LineInputSideOfTheQueue) {
  host.type("ab");
  host.press(fakes::breakKey());
  EXPECT_TRUE(keyboard.keyWaiting());
  // takeKeyPress gives the press itself rather than its text, and nothing when no key is there.
  EXPECT_EQ(keyboard.takeKeyPress(), fakes::key('a'));
  keyboard.discardKeys();
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_EQ(keyboard.takeKeyPress(), std::nullopt);
}

// With signed characters 0xE0 would be negative and sort below "a"; the table expects it above.
// Length counts only when one text begins the other: "AB" is greater than "A", yet "a" is greater
// than "Z" by its code alone.
TEST(CompareText, CodesAreUnsignedThenTheShorterIsSmaller) {
  struct Case {
    Text a, b;
    Order order;
  };
  const Case kCases[] = {
      {"", "1", Order::Less},       {"AB", "A", Order::Greater}, {"a", "Z", Order::Greater},
      {"A", "A", Order::Equal},     {"", "", Order::Equal},      {" A", "A", Order::Less},
      {"\xE0", "a", Order::Greater}, {"a", "\xFF", Order::Less},  {Text{'\0', 72}, "1", Order::Less},
      {"ABC", "ABD", Order::Less},
  };
  for (const auto& c : kCases) EXPECT_EQ(compareText(c.a, c.b), c.order) << '"' << c.a << "\" vs \"" << c.b << '"';
}

}  // namespace
