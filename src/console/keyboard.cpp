#include "console/keyboard.h"

#include <algorithm>

namespace console {

Order compareText(const Text& a, const Text& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto codeA = static_cast<unsigned char>(a[i]);
    const auto codeB = static_cast<unsigned char>(b[i]);
    if (codeA != codeB) return codeA < codeB ? Order::Less : Order::Greater;
  }
  if (a.size() == b.size()) return Order::Equal;
  return a.size() < b.size() ? Order::Less : Order::Greater;
}

namespace {

// The terminal's lock keys cannot be set, so capitals are forced by swapping
// the case of every letter: capitals without Shift, small letters with it.
std::uint8_t swapCase(std::uint8_t code) {
  if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return static_cast<std::uint8_t>(code ^ 0x20);
  return code;
}

}  // namespace

Keyboard::Keyboard(KeySource& keys, Waiter& waiter) : keys_(keys), waiter_(waiter) {}

// Keys stay with the source until they are asked for: the source's queue
// is the one that is bounded, as a keyboard's buffer is.
bool Keyboard::fetch() {
  auto key = keys_.takeKey();
  if (!key) return false;
  if (capitals_ && key->kind == KeyPress::Kind::Ordinary) key->code = swapCase(key->code);
  queue_.push_back(*key);
  return true;
}

namespace {

// A key as the game's key text: one code for an ordinary key, code 0 and
// the scan code for an extended key, two zeros for the break key.
Text textOf(const KeyPress& key) {
  switch (key.kind) {
    case KeyPress::Kind::Ordinary:
      return Text(1, static_cast<char>(key.code));
    case KeyPress::Kind::Extended:
      return Text{'\0', static_cast<char>(key.code)};
    case KeyPress::Kind::Break:
      break;
  }
  return Text(2, '\0');
}

}  // namespace

Text Keyboard::pollKey() {
  const auto key = takeKeyPress();
  return key ? textOf(*key) : Text{};
}

Text Keyboard::waitKey() { return textOf(waitKeyPress()); }

KeyPress Keyboard::waitKeyPress() {
  for (;;) {
    if (auto key = takeKeyPress()) return *key;
    waiter_.waitForEvent();
  }
}

void Keyboard::forceCapitals() {
  // Keys pressed before the switch keep the case they were typed in.
  while (queue_.size() < MAX_KEYS_BEFORE_CAPITALS && fetch()) {
  }
  capitals_ = !keys_.forceCapitals();
}

std::optional<KeyPress> Keyboard::takeKeyPress() {
  if (queue_.empty()) fetch();
  if (queue_.empty()) return std::nullopt;
  const KeyPress key = queue_.front();
  queue_.pop_front();
  return key;
}

bool Keyboard::keyWaiting() {
  if (queue_.empty()) fetch();
  return !queue_.empty();
}

void Keyboard::discardKeys() {
  queue_.clear();
  while (keys_.takeKey()) {
  }
}

}  // namespace console
